import LoginView from '@/views/login/index.vue'
import { Layout, lazyView } from './views'

export const HOME_PATH = '/home'

const homeMeta = { title: '首页', icon: 'icon-dashboard', svgIcon: 'menu-home' }

/** Routes that exist before sign-in; the back end's tree is added after them. */
export const staticRoutes = [
  {
    path: '/redirect',
    component: Layout,
    meta: { hidden: true },
    children: [{ path: '/redirect/:path(.*)', component: lazyView('redirect/index') }],
  },
  // Part of the entry: the sign-in form is the first screen, and a lazy chunk would cost a
  // round of requests after the boot script has run.
  { path: '/login', component: LoginView, meta: { hidden: true } },
  { path: '/:pathMatch(.*)*', component: lazyView('result/error/404'), meta: { hidden: true } },
  { path: '/403', component: lazyView('result/error/403'), meta: { hidden: true } },
  {
    path: '/',
    name: 'Home',
    component: Layout,
    redirect: HOME_PATH,
    meta: { ...homeMeta, hidden: false },
    children: [
      {
        path: HOME_PATH,
        name: 'HomeIndex',
        component: lazyView('home/index'),
        meta: { ...homeMeta, affix: true, hidden: false, breadcrumb: false },
      },
    ],
  },
]
