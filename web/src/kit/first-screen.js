// The kit's components the sign-in screen draws (the page, its theme button, captcha and
// register dialog), registered at boot; everything else follows in ./whole.js.
import {
  Button,
  Checkbox,
  ConfigProvider,
  Divider,
  Form,
  Grid,
  Input,
  Link,
  Modal,
  Result,
  Spin,
  Tabs,
} from '@arco-design/web-vue'
import { IconLoading, IconMoonFill, IconSunFill } from '@arco-design/web-vue/es/icon'

export const FIRST_SCREEN_PARTS = [
  Button,
  Checkbox,
  ConfigProvider,
  Divider,
  Form,
  Grid,
  Input,
  Link,
  Modal,
  Result,
  Spin,
  Tabs,
  IconLoading,
  IconMoonFill,
  IconSunFill,
]

/** Paths whose pages use only the parts above. */
export const FIRST_SCREEN_PATHS = ['/login']
