// Application configuration, built once when the entry module loads.
// Hosts, ids and links are deployment settings. No signing secret ships in
// the page: the back end trusts only the session token of the signed-in user.
const makerHost = 'https://www.vendalo.cn'

function agreementUrl(path) {
  return `${makerHost}${path}?time=${Date.now()}`
}

export const appConfig = Object.freeze({
  debug: false,
  appId: '__UNI__VENDALO',
  name: 'VendaloPC版',
  description: '简单好用的进销存',
  version: '2.0.49',
  about: {
    appName: 'Vendalo进销存',
    logo: '/static/logo.png',
    company: 'Vendalo',
    slogan: '简单好用的进销存',
  },
  agreements: {
    serviceUrl: agreementUrl('/qv-app/service-agreement.html'),
    privacyUrl: agreementUrl('/qv-app/privacy-agreement.html'),
    paymentUrl: agreementUrl('/qv-app/payment-agreement.html'),
  },
  download: {
    ios: `${makerHost}/download/ios`,
    android: `${makerHost}/download/android`,
    defPrint: `${makerHost}/help/print-client`,
    cnPrint: 'https://cloudprint.cainiao.com',
    cnCloudPrinter: 'https://cloudprint.cainiao.com/shop',
  },
  print: {
    // The maker's relay print servers, offered for printers of type cloud-trans.
    relayServers: ['wss://print.vendalo.cn', 'wss://print2.vendalo.cn'],
    // The local print client's URL scheme: qvtprint://<host>.
    clientHost: 'www.vendalo.cn',
    // The template designer's sample picture and the template library's card picture.
    sampleImage: 'static/logo.png',
    libraryCover: 'static/images/empty.png',
  },
  cloud: {
    envs: {
      default: {
        provider: 'aliyun',
        spaceName: 'vendalo',
        spaceId: 'mp-6c0e2f3a-9d4b-4c1e-8a7f-2b5d9e0c1f34',
        endpoint: cloudEndpoint(),
        useDebugFunction: true,
      },
    },
    debug: false,
    main: 'pelor-app',
  },
  deliver: {
    debug: true,
    cainiao: {
      appKey: '000000',
      authUrl: 'https://oauth.cainiao.com/authorize',
      autoAuthUrl: 'https://oauth.cainiao.com/autoAuthorize',
      authCallbackUrl: `${makerHost}/pc2/index.html?from=cainiaoAuth`,
      waybillSubscribeUrl: 'https://page.cainiao.com/waybill/subscribe',
    },
  },
})

// The back end's address: the page's own origin when pelor-cloud serves the
// built page over http(s); otherwise (desktop shell on app://, dev server)
// the address the shell was started with, else the build setting.
export function cloudEndpoint(
  page = typeof location !== 'undefined' ? location : null,
  chosen = typeof window !== 'undefined' ? window.VENDALO_CLOUD_URL : undefined,
  env = import.meta.env ?? {},
) {
  const configured = chosen || env.VITE_CLOUD_URL || 'http://127.0.0.1:5180'
  const served = !!page && /^https?:$/.test(page.protocol)
  if (served && !env.DEV) return page.origin
  return configured.replace(/\/+$/, '')
}
