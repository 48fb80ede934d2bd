// Store "user": who is signed in, in which company, with which rights.
// `userInfo` and `companyInfo` persist in local storage under "user".
import { defineStore } from 'pinia'
import {
  getToken,
  getTokenExpired,
  removeCompanyId,
  removeToken,
  removeTokenExpired,
  setCompanyId,
  setToken,
} from '@/utils/auth'
import { accountService } from '@/api/login'
import { getUserCompany, getUserInfo, getUserLoginInfo } from '@/api/user'
import { clearLocalCaches } from '@/stores/route'
import { resetLoadedRoutes } from '@/router/loaded-routes'

const emptyUser = () => ({ _id: '', nickname: '', avatar: '' })
const emptyCompany = () => ({ _id: '', name: '', role: '', role_ids: [], permissions: [] })

export const useUserStore = defineStore('user', {
  state: () => ({
    token: getToken() || '',
    userInfo: emptyUser(),
    companyInfo: emptyCompany(),
    loading: false,
  }),

  getters: {
    userId: (state) => state.userInfo._id,
    companyId: (state) => state.companyInfo._id,
    name: (state) => state.userInfo.nickname,
    avatar: (state) => state.userInfo.avatar,
    role: (state) => state.companyInfo.role || 'user',
    roles: (state) => state.companyInfo.role_ids || [],
    permissions: (state) => state.companyInfo.permissions || [],
  },

  actions: {
    async login(credentials) {
      this.loading = true
      try {
        const answer = await accountService().login(credentials)
        this.beginSession(answer.newToken.token)
        return answer
      } finally {
        this.loading = false
      }
    },

    // QR sign-in: the token comes without an expiry of its own.
    loginByToken(token) {
      this.beginSession(token)
      removeTokenExpired()
    },

    // Every sign-in, as the same or another user, starts from a clean state:
    // no user, company, rights or routes of an earlier session survive.
    beginSession(token) {
      this.clearSession()
      this.token = token
      setToken(token)
    },

    clearSession() {
      this.userInfo = emptyUser()
      this.companyInfo = emptyCompany()
      removeCompanyId()
      resetLoadedRoutes()
    },

    needsReload() {
      const expired = getTokenExpired()
      return !getToken() || !expired || Date.now() > expired || !this.companyInfo._id || !this.userInfo._id
    },

    async getInfo() {
      this.loading = true
      try {
        if (!this.needsReload()) return
        const { data } = await getUserLoginInfo()
        this.userInfo = { ...emptyUser(), ...data?.userInfo }
        this.companyInfo = data?.companyInfo ?? {}
        setCompanyId(this.companyInfo._id)
      } catch (error) {
        this.userInfo = emptyUser()
        this.companyInfo = { _id: '', name: '' }
        throw error
      } finally {
        this.loading = false
      }
    },

    // Signing out always ends the session on this device; telling the server
    // is best effort (it may be unreachable or the token already gone).
    async logout() {
      try {
        await accountService().logout()
      } catch {
        // the local session ends regardless
      }
      this.resetToken()
      removeTokenExpired()
      this.clearSession()
      clearLocalCaches()
      return true
    },

    resetToken() {
      this.token = ''
      removeToken()
    },

    async switchCompany(companyId) {
      const { data } = await getUserCompany(companyId)
      this.companyInfo = data
      setCompanyId(data._id)
      clearLocalCaches()
    },

    // Membership of the stored company is gone: drop it so that the next
    // navigation loads the login's default company, and the user can still
    // switch company or sign out from the error page.
    forgetCompany() {
      this.companyInfo = emptyCompany()
      removeCompanyId()
      resetLoadedRoutes()
    },

    async reloadUser() {
      const { data } = await getUserInfo()
      this.userInfo = { ...emptyUser(), ...data }
    },
  },

  persist: { key: 'user', storage: localStorage, pick: ['userInfo', 'companyInfo'] },
})
