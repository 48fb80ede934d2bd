import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  checkForUpdate,
  closeWindow,
  downloadFile,
  downloadImage,
  minimizeWindow,
  openWebWindow,
  printDocument,
  printHtml2,
  saveUrlAs,
  toggleWindowMaximize,
} from '@/utils/desktop'
import { progressTracker } from '@/utils/desktop/update-prompt'
import { installFakeShell, removeFakeShell } from '../helpers/fakeShell'

afterEach(removeFakeShell)

const decode = (base64) => Array.from(atob(base64), (c) => c.charCodeAt(0))

describe('outside the shell', () => {
  it.each([
    ['toggleWindowMaximize', toggleWindowMaximize],
    ['minimizeWindow', minimizeWindow],
    ['closeWindow', closeWindow],
  ])('%s rejects with 该环境不支持', async (_, operation) => {
    await expect(operation()).rejects.toThrow('该环境不支持')
  })

  it('checks for no update and fails quietly elsewhere', async () => {
    await expect(checkForUpdate()).resolves.toBeNull()
    await expect(openWebWindow('https://example.com')).resolves.toBeUndefined()
    await expect(downloadFile(new Uint8Array([1]), 'a.xlsx')).rejects.toThrow('该环境不支持')
  })
})

describe('window operations', () => {
  it.each([
    [toggleWindowMaximize, 'plugin:window|toggle_maximize'],
    [minimizeWindow, 'plugin:window|minimize'],
    [closeWindow, 'plugin:window|close'],
  ])('%#: act on the page’s own window', async (operation, wire) => {
    const shell = installFakeShell({}, 'webWin')
    await operation()
    expect(shell.calls).toEqual([[wire, { label: 'webWin' }]])
  })

  it('opens the web window centred at 800 × 600 unless told otherwise, and swallows a refusal', async () => {
    const shell = installFakeShell({
      'plugin:webview|create_webview_window': () => Promise.reject(new Error('label taken')),
    })
    await expect(openWebWindow('https://a.b/c', { width: 1000 })).resolves.toBeUndefined()
    expect(shell.calls[0][1].options).toMatchObject({ label: 'webWin', url: 'https://a.b/c', center: true, width: 1000, height: 600 })
  })
})

describe('printHtml2', () => {
  it('replaces an open print window and closes the new one at its first focus', async () => {
    const open = new Set(['main', 'printWindow'])
    const shell = installFakeShell({
      'plugin:window|get_all_windows': () => [...open],
      'plugin:window|close': ({ label }) => open.delete(label),
      'plugin:webview|create_webview_window': ({ options }) => open.add(options.label),
      'plugin:event|listen': () => 7,
    })
    URL.createObjectURL = vi.fn(() => 'blob:app://localhost/1')
    URL.revokeObjectURL = vi.fn()

    await printHtml2('<div>第二张</div>')

    expect(shell.commands()).toEqual([
      'plugin:window|get_all_windows',
      'plugin:window|close',
      'plugin:webview|create_webview_window',
      'plugin:event|listen',
    ])
    expect(shell.calls[2][1].options).toMatchObject({
      label: 'printWindow',
      url: 'blob:app://localhost/1',
      title: '打印窗口',
      alwaysOnTop: true,
      decorations: true,
    })
    const listen = shell.calls[3][1]
    expect(listen.target).toEqual({ kind: 'Window', label: 'printWindow' })

    shell.channels.get(listen.handler)({ event: 'focus' })
    await vi.waitFor(() => expect(open.has('printWindow')).toBe(false))
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:app://localhost/1')
  })

  it('puts the fragment into the print page literally', () => {
    const page = printDocument('<p>$& ￥12.00</p>')
    expect(page).toContain('<title>打印模板预览</title>')
    expect(page).toContain('<body><p>$& ￥12.00</p></body>')
  })
})

describe('saving files', () => {
  const SAVE = 'plugin:dialog|save'

  it('writes nothing when the save dialog is cancelled', async () => {
    const shell = installFakeShell({ [SAVE]: () => null })
    expect(await downloadFile(new Uint8Array([1, 2]), 'a.xlsx')).toBe('')
    expect(await downloadImage('data:image/png;base64,AAA=', 'a.png')).toBe('')
    expect(shell.commands()).toEqual([SAVE, SAVE])
    expect(shell.calls[0][1]).toEqual({
      options: { defaultPath: 'a.xlsx', filters: [{ name: 'All Files', extensions: ['pdf', 'jpeg', 'jpg', 'png', 'xlsx', 'csv', 'xls'] }] },
    })
  })

  it('writes the chosen file with the given bytes', async () => {
    const shell = installFakeShell({ [SAVE]: () => '/home/u/a.xlsx' })
    await downloadFile(new Uint8Array([0, 255, 7]), 'a.xlsx')
    const [cmd, args] = shell.calls[1]
    expect(cmd).toBe('plugin:fs|write_file')
    expect(args.path).toBe('/home/u/a.xlsx')
    expect(decode(args.data)).toEqual([0, 255, 7])
  })

  it('decodes a data URL image, and passes a write failure on', async () => {
    const shell = installFakeShell({ [SAVE]: () => '/tmp/p.jpeg' })
    expect(await downloadImage(`data:image/jpeg;base64,${btoa('\x01\x02')}`, 'p.jpeg')).toBe('/tmp/p.jpeg')
    expect(decode(shell.calls[1][1].data)).toEqual([1, 2])

    installFakeShell({ [SAVE]: () => '/tmp/p.png', 'plugin:fs|write_file': () => Promise.reject(new Error('denied')) })
    await expect(downloadImage('data:image/png;base64,AA==', 'p.png')).rejects.toThrow('denied')
    await expect(downloadFile(new Uint8Array([1]), 'p.pdf')).rejects.toThrow('denied')
  })

  it('fetches an address through the shell and saves the whole streamed body', async () => {
    const shell = installFakeShell({
      [SAVE]: () => '/tmp/doc.pdf',
      'plugin:http|fetch': () => 3,
      'plugin:http|fetch_send': ({ rid }) => ({ status: 200, statusText: 'OK', rid }),
      'plugin:http|fetch_read_body': ({ streamChannel }, { channels }) => {
        const deliver = channels.get(streamChannel.id)
        // The shell sends byte arrays: data pieces end in 0, the last message is [1].
        deliver(Uint8Array.of(1, 2, 0))
        deliver(Uint8Array.of(3, 0))
        deliver(Uint8Array.of(1))
      },
    })
    await saveUrlAs('https://files.example/doc.pdf', 'doc.pdf')
    expect(shell.calls[1][1].clientConfig).toMatchObject({ method: 'GET', url: 'https://files.example/doc.pdf' })
    const write = shell.calls.find(([cmd]) => cmd === 'plugin:fs|write_file')
    expect(decode(write[1].data)).toEqual([1, 2, 3])
  })
})

describe('update prompt', () => {
  it('does nothing when the check fails or finds nothing', async () => {
    installFakeShell({ 'plugin:updater|check': () => Promise.reject(new Error('offline')) })
    await expect(checkForUpdate()).resolves.toBeNull()
    installFakeShell({ 'plugin:updater|check': () => null })
    await expect(checkForUpdate()).resolves.toBeNull()
  })

  function updatingShell() {
    return installFakeShell({
      'plugin:updater|check': () => ({ rid: 9, version: '2.0.50', currentVersion: '2.0.49' }),
      'plugin:updater|download_and_install': ({ onEvent }, { channels }) => {
        const deliver = channels.get(onEvent.id)
        deliver({ event: 'Started', data: { contentLength: 4 } })
        deliver({ event: 'Progress', data: { chunkLength: 1 } })
        deliver({ event: 'Finished' })
      },
    })
  }

  it('installs, shows progress and restarts 2.5 s later', async () => {
    vi.useFakeTimers()
    try {
      const shell = updatingShell()
      const prompt = await checkForUpdate()
      await prompt.install()
      expect(prompt.state).toMatchObject({ updating: true, percent: 0.25 })
      expect(shell.commands()).not.toContain('plugin:process|restart')
      await vi.advanceTimersByTimeAsync(2500)
      expect(shell.commands().at(-1)).toBe('plugin:process|restart')
    } finally {
      vi.useRealTimers()
    }
  })

  it('does not restart when cancelled during the download', async () => {
    vi.useFakeTimers()
    try {
      const shell = updatingShell()
      const prompt = await checkForUpdate()
      const installing = prompt.install()
      prompt.cancel()
      await installing
      await vi.advanceTimersByTimeAsync(3000)
      expect(shell.commands()).not.toContain('plugin:process|restart')
    } finally {
      vi.useRealTimers()
    }
  })

  it('tracks download progress as a fraction of the announced length', () => {
    const track = progressTracker()
    expect(track({ event: 'Started', data: { contentLength: 300 } })).toBe(0)
    expect(track({ event: 'Progress', data: { chunkLength: 100 } })).toBe(0.33)
    expect(track({ event: 'Progress', data: { chunkLength: 200 } })).toBe(1)
    const unknownLength = progressTracker()
    unknownLength({ event: 'Started', data: {} })
    expect(unknownLength({ event: 'Progress', data: { chunkLength: 5 } })).toBe(0)
  })
})
