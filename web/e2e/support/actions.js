// Calls a back-end action as the signed-in page would, with its token and company.
export async function callAction(page, action, data = {}) {
  return page.evaluate(
    async ({ action, data }) => {
      const response = await fetch('fn/pelor-app', {
        method: 'POST',
        headers: { 'content-type': 'application/json', token: localStorage.getItem('uni_id_token') ?? '' },
        body: JSON.stringify({ action, data, companyId: localStorage.getItem('uni_company_id') }),
      })
      const body = await response.json()
      return body?.data
    },
    { action, data },
  )
}

export const rowsOf = (answer) => (Array.isArray(answer?.data) ? answer.data : (answer?.data?.data ?? []))
