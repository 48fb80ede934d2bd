// Element directives `v-hasPerm` and `v-hasRole` (default export: a Vue
// plugin; install it with `app.use(permissionDirectives)` before mounting).
// An element the member may not use is removed from its parent.
import { hasPermission, hasRole } from './index'

const PERM_USAGE = `权限参数格式错误，示例：v-hasPerm="['home:btn:edit','home:btn:delete']"`
const ROLE_USAGE = `角色参数格式错误，示例：v-hasRole="['admin','user']"`

function guardDirective(allows, usage) {
  const check = (el, { value }) => {
    if (!Array.isArray(value) || value.length === 0) throw new Error(usage)
    if (!allows(value)) el.parentNode?.removeChild(el)
  }
  return { mounted: check, updated: check }
}

export const hasPermDirective = guardDirective(hasPermission, PERM_USAGE)
export const hasRoleDirective = guardDirective((roles) => roles.some((role) => hasRole(role)), ROLE_USAGE)

export default {
  install(app) {
    app.directive('hasPerm', hasPermDirective)
    app.directive('hasRole', hasRoleDirective)
  },
}
