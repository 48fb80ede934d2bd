// Creates the import worker; a module of its own so tests can put another realm in its place.
export const createExcelWorker = () => new Worker(new URL('./excel.worker.js', import.meta.url), { type: 'module' })
