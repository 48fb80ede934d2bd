export { appConfig } from './appConfig'
export { http } from './http'
export { instance } from './instance'
export { showError } from './instance'
