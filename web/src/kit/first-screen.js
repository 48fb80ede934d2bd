// The kit's components the sign-in screen draws (the page, its theme button and captcha),
// registered at boot; everything else follows in ./whole.js (the sign-up dialog waits for it).
import {
  Button,
  Checkbox,
  ConfigProvider,
  Form,
  Grid,
  Input,
  Link,
  Spin,
  Tabs,
} from '@arco-design/web-vue'
import { IconLoading, IconMoonFill, IconSunFill } from '@arco-design/web-vue/es/icon'

export const FIRST_SCREEN_PARTS = [
  Button,
  Checkbox,
  ConfigProvider,
  Form,
  Grid,
  Input,
  Link,
  Spin,
  Tabs,
  IconLoading,
  IconMoonFill,
  IconSunFill,
]

/** Paths whose pages use only the parts above. */
export const FIRST_SCREEN_PATHS = ['/login']
