// The account's name and number as the sessions screen reads them from "auth.json", through the
// headless host's store bridge.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { Store } from '../platform/store';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { readOwnNumber, readUserName } from './accountIdentity';

describe('the account identity of the sessions screen', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(() => releaseHeadlessHost(host));

  it('reads the user name and the own number, with empty and 0 for what is missing or damaged', async () => {
    const auth = await Store.load('auth.json', { autoSave: true });
    const cases: Array<{ userData?: unknown; numero?: unknown; name: string; number: number; logged: boolean }> = [
      { userData: JSON.stringify({ name: 'Ana Morales', id: 7 }), numero: '1041', name: 'Ana Morales', number: 1041, logged: false },
      { name: '', number: 0, logged: false },
      { userData: JSON.stringify({ id: 7 }), numero: 'x', name: '', number: 0, logged: false },
      { userData: '{no es json', numero: 2203, name: '', number: 2203, logged: true },
    ];
    for (const c of cases) {
      await auth.clear();
      if (c.userData !== undefined) await auth.set('userData', c.userData);
      if (c.numero !== undefined) await auth.set('numeroFacilitador', c.numero);
      const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      expect(await readUserName(), JSON.stringify(c)).toBe(c.name);
      expect(await readOwnNumber(), JSON.stringify(c)).toBe(c.number);
      expect(errors.mock.calls.map((call) => call[0]), JSON.stringify(c)).toEqual(
        c.logged ? ['[SessionsScreen] No se pudo leer userData:'] : [],
      );
      errors.mockRestore();
    }
  });
});
