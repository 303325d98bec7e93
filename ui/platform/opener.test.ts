import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPath, openUrl, revealItemInDir } from './opener';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

describe('the opener through the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('hands paths and allowed addresses to the system, and refuses other schemes', async () => {
    await openPath('/home/ana/Apuntes/guia.pdf');
    await openUrl('https://example.org/tema?id=3');
    await openUrl(new URL('mailto:ana@example.org'));
    await openUrl('tel:+5491100000000');
    await revealItemInDir('/home/ana/Música/Backup/app.db.manual-1.db');
    const refused = 'opener.open_url no está permitido para esa dirección';
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', ' JAVASCRIPT:x', 'nada']) {
      await expect(openUrl(url), url).rejects.toBe(refused);
    }
    expect(await host.openerCalls()).toEqual([
      { op: 'open_path', path: '/home/ana/Apuntes/guia.pdf' },
      { op: 'open_url', url: 'https://example.org/tema?id=3' },
      { op: 'open_url', url: 'mailto:ana@example.org' },
      { op: 'open_url', url: 'tel:+5491100000000' },
      { op: 'reveal', path: '/home/ana/Música/Backup/app.db.manual-1.db' },
    ]);
  });
});
