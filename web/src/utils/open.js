// Opening links with the system handler and outside pages in a window of their own.
import { openExternal, openWebWindow } from '@/utils/desktop/windows'

export const openUrl = (location) => openExternal(location)

export const openWindow = (location, options = {}) => openWebWindow(location, options)
