// The order line engine, records, themes and computed columns in one import.
export * from './lines'
export * from './records'
export * from './valueFuncs'
export { evaluate, expressionFields, ExpressionError } from './expression'
