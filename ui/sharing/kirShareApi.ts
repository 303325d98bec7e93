// The server's session sharing calls, through the API client (bearer token, token refresh).
import { apiClient, serverPaths } from '../account/auth';

export interface ShareInfo {
  /** Sessions sent to the account and not taken in yet. */
  undownloaded_count?: number;
  [field: string]: unknown;
}

/** What the server knows of the account's shares; the counters read `undownloaded_count`. */
export async function getShareInfo(): Promise<ShareInfo> {
  const answer = await apiClient.get<ShareInfo>(serverPaths.shareInfo.path);
  return answer.data ?? {};
}
