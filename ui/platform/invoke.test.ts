import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke } from './invoke';
import { hostConfig } from './transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

describe('invoke through the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('answers file_exists and rejects with plain error texts', async () => {
    mkdirSync(host.dataDir, { recursive: true });
    const file = join(host.dataDir, 'a.txt');
    writeFileSync(file, 'abc');
    expect(await invoke('file_exists', { path: file })).toBe(true);
    expect(await invoke('file_exists', { path: join(host.dataDir, 'missing', 'x') })).toBe(false);
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    await expect(invoke('file_exists', {})).rejects.toBe(
      'invalid args `path` for command `file_exists`: command file_exists missing required key path',
    );
  });

  it('hands the compiled-in settings to the interface', async () => {
    const config = await hostConfig();
    expect(config.productName).toBe('Kir Tavelin Desktop');
    expect(config.version).toBe('0.1.0');
    expect(config.appDataDir).toBe(host.dataDir);
    expect(config.separator).toBe('/');
  });
});
