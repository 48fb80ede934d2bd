export { appConfig } from './appConfig'
export { http } from './http'
