// The account module's public face for the other screens: the server's address, the login store
// with its token, the API client, the probe and the table of server paths.
export { apiAddress, apiBase, getServerOrigin, probeAddress } from './serverConfig';
export {
  authStoreFile,
  clearToken,
  forgetCachedToken,
  deleteAuthValue,
  getAuthValue,
  getToken,
  setAuthValue,
  setToken,
  tokenKey,
  type AuthKey,
} from './authStore';
export { apiClient, fixedHeaders, isPublicPath, isServerReachable, publicPaths } from './serverApi';
export { authorizedFetch } from './authorizedFetch';
export { serverPaths, shareSessionDownloadedPath, type ServerPath, type ServerPathName } from './serverPaths';
export { loginDevice, deviceDescription, type LoginAnswer, type LoginCredentials } from './loginDevice';

