// Whether the account may post library notes: asked of the server once per run. Calls made while
// the question is out share its answer; a failure is not kept, so the next call asks again.
import { apiClient, getAuthValue, serverPaths } from '../account/auth';

/** The server's answer for a facilitator number. */
export async function fetchIsAdmin(numero: number): Promise<boolean> {
  const answer = await apiClient.post<{ is_admin?: unknown }>(serverPaths.adminIsAdmin.path, { id: numero });
  return Boolean(answer.data?.is_admin);
}

let stored: boolean | null = null;
let inFlight: Promise<boolean> | null = null;

async function ask(): Promise<boolean> {
  try {
    const text = await getAuthValue('numeroFacilitador');
    if (text === null || text === '') return false;
    const answer = await fetchIsAdmin(Number(text));
    stored = answer;
    return answer;
  } catch (error) {
    console.warn('[adminService] is-admin falló:', error);
    return false;
  }
}

/** True when the account is an administrator; never fails. */
export function checkIsAdmin(): Promise<boolean> {
  if (stored !== null) return Promise.resolve(stored);
  if (!inFlight) {
    inFlight = ask().finally(() => {
      inFlight = null;
    });
  }
  return inFlight;
}

/** Forgets the stored answer (tests). */
export function resetAdminCacheForTests(): void {
  stored = null;
  inFlight = null;
}
