import { describe, expect, it } from 'vitest'
import { grantUrl, mergeSettings, putPartner } from './expressSettings'

describe('courier settings', () => {
  it('keeps stored values over the defaults and mends a broken account list', () => {
    expect(mergeSettings({ cnToken: '******', enableCainiao: false, useChannels: null })).toEqual({ useMode: 'cainiao', enableCainiao: false, cnToken: '******', useChannels: [] })
  })

  it('replaces the account of the same courier and appends another', () => {
    const list = [{ code: 'yunda', partnerId: '1' }, { code: 'ems', partnerId: '2' }]
    expect(putPartner(list, { code: 'ems', partnerId: '3' })).toEqual([{ code: 'yunda', partnerId: '1' }, { code: 'ems', partnerId: '3' }])
    expect(putPartner(list, { code: 'jd', partnerId: '4' })).toHaveLength(3)
  })

  it('encodes the return address, so its own query cannot add to the grant page’s', () => {
    const url = new URL(grantUrl('https://grant.test/isv/grantpage_tb.do', { appKey: '000000', ext: 'a&b', redirectUrl: 'https://app.test/pc2/index.html?from=cainiaoAuth&ext=forged' }))
    expect(url.searchParams.get('ext')).toBe('a&b')
    expect(url.searchParams.get('redirectUrl')).toBe('https://app.test/pc2/index.html?from=cainiaoAuth&ext=forged')
    expect([...url.searchParams.keys()]).toEqual(['isvAppKey', 'ext', 'redirectUrl'])
  })
})
