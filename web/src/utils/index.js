// Shared helpers of the frame, imported by views as "@/utils".
export * from './money'
export * from './date'
export * from './common'
