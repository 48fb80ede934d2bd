// Desktop helpers of the page: window buttons, extra windows, printing and saving files.
export { UNSUPPORTED, inShell, invoke } from './bridge'
export * from './windows'
export * from './files'
export { checkForUpdate } from './updater'
