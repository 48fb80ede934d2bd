// The request layer redirects on a lost sign-in or membership; the router and
// the session reset are handed in at boot by the navigation guard, so this
// layer does not import the router or the stores (which import it).
const bound = { router: null, onCompanyLost: () => {} }

export function bindNavigation(router, { onCompanyLost } = {}) {
  bound.router = router
  if (onCompanyLost) bound.onCompanyLost = onCompanyLost
}

export function replaceRoute(path) {
  return bound.router?.replace(path)?.catch(() => {})
}

export function companyLost() {
  bound.onCompanyLost()
}
