// @vitest-environment jsdom
// The database card on a real "app.db" through the headless host: "Hacer backup primero" makes a
// copy and closes the warning, and the database stays as it was (no download starts).
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { closeDb } from '../../db';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { Database } from '../../platform/sql';
import { setTransport } from '../../platform/transport';
import { listBackups } from '../backups';
import { DatabaseCard } from './DatabaseCard';

describe('database card', () => {
  let host: HeadlessHost;
  const requests: string[] = [];
  beforeAll(async () => {
    host = await attachHeadlessHost();
    setTransport((channel, payload) => {
      requests.push(`${channel} ${String((payload as { op?: string; url?: string }).op ?? '')}`);
      return host.post(channel, payload);
    });
    const db = await Database.load('sqlite:' + join(host.dataDir, 'app.db'));
    await db.execute('CREATE TABLE nota (texto TEXT)');
    await db.execute("INSERT INTO nota VALUES ('antes')");
    await db.close();
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
  });
  afterEach(cleanup);

  it('"Hacer backup primero" makes a copy and leaves the database as it was', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const before = readFileSync(join(host.dataDir, 'app.db'));
    const statuses: string[] = [];
    render(<DatabaseCard onBackupMade={(s) => statuses.push(s)} />);

    fireEvent.click(screen.getByTestId('db-sync'));
    expect(screen.getByTestId('sync-warn')).toBeTruthy();
    expect(screen.getByTestId('sync-warn-overlay').style.background).toBe('rgba(0, 0, 0, 0.5)');
    requests.length = 0;
    fireEvent.click(screen.getByText('Hacer backup primero'));

    await waitFor(() => expect(statuses).toEqual(['Backup creado']), { timeout: 5000 });
    await waitFor(() => expect(screen.queryByTestId('sync-warn')).toBeNull());
    expect((await listBackups()).map((b) => b.kind)).toEqual(['manual']);
    expect(requests.filter((r) => r.startsWith('http'))).toEqual([]);
    expect(readFileSync(join(host.dataDir, 'app.db')).equals(before)).toBe(true);
    expect(screen.getByTestId('db-sync-status').textContent).toBe('');
  });
});
