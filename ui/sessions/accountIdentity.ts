// Who the sessions screen's user is, read from "auth.json" as the screen opens: the account's
// user name (`name` of `userData`) and its own facilitator number (0 when absent or not a
// number), by which received sessions are told from the user's own.
import { useEffect, useState } from 'react';
import { getAuthValue } from '../account/authStore';

export interface AccountIdentity {
  /** The account's user name; empty when it cannot be read. */
  userName: string;
  ownNumber: number;
}

export async function readUserName(): Promise<string> {
  try {
    const text = await getAuthValue('userData');
    if (!text) return '';
    const name = (JSON.parse(text) as { name?: unknown } | null)?.name;
    return typeof name === 'string' ? name : '';
  } catch (reason) {
    console.error('[SessionsScreen] No se pudo leer userData:', reason);
    return '';
  }
}

export async function readOwnNumber(): Promise<number> {
  try {
    const number = parseInt((await getAuthValue('numeroFacilitador')) ?? '', 10);
    return Number.isNaN(number) ? 0 : number;
  } catch {
    return 0;
  }
}

/** The identity, read once per visit of the screen. */
export function useAccountIdentity(): AccountIdentity {
  const [identity, setIdentity] = useState<AccountIdentity>({ userName: '', ownNumber: 0 });
  useEffect(() => {
    let live = true;
    void Promise.all([readUserName(), readOwnNumber()]).then(([userName, ownNumber]) => {
      if (live) setIdentity({ userName, ownNumber });
    });
    return () => {
      live = false;
    };
  }, []);
  return identity;
}
