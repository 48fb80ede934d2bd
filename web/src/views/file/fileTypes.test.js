import { describe, expect, it } from 'vitest'
import { fileIcon, fileTitle, fileTypeOf, isImage } from './fileTypes'

describe('file types', () => {
  it.each([
    [{ extendName: 'MP3' }, 'file-music'],
    [{ extendName: 'docx' }, 'file-wps'],
    [{ extendName: 'psd' }, 'file-other'],
    [{ isDir: true, extendName: 'zip' }, 'file-dir'],
  ])('%j shows %s', (file, icon) => expect(fileIcon(file)).toBe(icon))

  it('pictures are known by their extension, titles join name and extension', () => {
    expect(isImage({ extendName: 'JPEG' })).toBe(true)
    expect(isImage({ extendName: 'webp' })).toBe(false)
    expect(fileTitle({ name: 'logo', extendName: 'png' })).toBe('logo.png')
    expect(fileTitle({ name: 'README', extendName: '' })).toBe('README')
  })

  it('the route names the type, all by default', () => {
    expect(fileTypeOf({ fileType: '3' })).toBe('3')
    expect(fileTypeOf({})).toBe('0')
    expect(fileTypeOf({ fileType: '9' })).toBe('0')
  })
})
