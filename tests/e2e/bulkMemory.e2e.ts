// Large answers in the real program: the host seals each in shared memory and the program's own
// web-process extension keeps its descriptor for the page, which takes it once, by token, as one
// ArrayBuffer; nothing of it stays open or mapped once it is taken, lapses or its document is gone.
import { readdirSync, readFileSync, readlinkSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, type Browser, type RunningApp } from './harness';

const LIFETIME_MS = 30_000; // the host's lifetime of an answer not taken

// The program's processes: the driver's children down (the program, its web and network ones).
function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

// Descriptors of the answers' shared memory open in any of the program's processes, and the
// mappings of it.
function sharedMemory(app: RunningApp): { descriptors: number; mappings: number } {
  let descriptors = 0;
  let mappings = 0;
  for (const pid of processTree(app.driverPid)) {
    try {
      for (const fd of readdirSync(`/proc/${pid}/fd`)) {
        try {
          if (readlinkSync(`/proc/${pid}/fd/${fd}`).includes('memfd:kir-bulk')) descriptors++;
        } catch {
          // closed meanwhile
        }
      }
      mappings += readFileSync(`/proc/${pid}/maps`, 'utf8')
        .split('\n')
        .filter((line) => line.includes('memfd:kir-bulk')).length;
    } catch {
      // gone meanwhile
    }
  }
  return { descriptors, mappings };
}

// Sends a request in the page and keeps its bulk answer untaken under `name` on window.
function keepUntaken(browser: Browser, name: string, channel: string, payload: unknown): Promise<string> {
  return browser.executeAsync(
    (n: string, c: string, p: unknown, done: (r: string) => void) => {
      window.kirHost!.post(c, p).then(
        (answer) => {
          const bulk = (answer as Record<symbol, { take?: () => ArrayBuffer | null } | undefined>)[
            Symbol.for('kir.bulk')
          ];
          (window as unknown as Record<string, unknown>)[n] = bulk;
          done(bulk?.take ? 'mapped' : bulk ? 'fetched' : 'inline');
        },
        (e) => done(`error: ${String(e)}`),
      );
    },
    name,
    channel,
    payload,
  );
}

// Takes the kept answer: its length and how many of its bytes differ from the pattern, or null.
function takeKept(browser: Browser, name: string): Promise<{ length: number; wrong: number } | null> {
  return browser.execute((n: string) => {
    const kept = (window as unknown as Record<string, { take: () => ArrayBuffer | null }>)[n];
    const buffer = kept.take();
    if (!buffer) return null;
    const bytes = new Uint8Array(buffer);
    let wrong = 0;
    for (let i = 0; i < bytes.length; i++) if (bytes[i] !== ((i % 251) * 97 + 13) % 256) wrong++;
    return { length: bytes.length, wrong };
  }, name);
}

async function waitForMemory(app: RunningApp, want: { descriptors: number; mappings: number }): Promise<void> {
  for (let i = 0; i < 100; i++) {
    const now = sharedMemory(app);
    if (now.descriptors === want.descriptors && now.mappings === want.mappings) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  expect(sharedMemory(app)).toEqual(want);
}

describe('large answers as shared memory in the program', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('arrive intact and apart, each once, and leave nothing open', { timeout: 180_000 }, async () => {
    app = await startApp();
    const { browser } = app;
    const folder = join(app.dataDir, 'bulk');
    mkdirSync(folder, { recursive: true });
    const pattern = Uint8Array.from({ length: 251 }, (_, i) => (i * 97 + 13) % 256);
    writeFileSync(join(folder, 'large.bin'), Buffer.alloc(50 * 1024 * 1024, pattern));
    writeFileSync(join(folder, 'every.bin'), Uint8Array.from({ length: 256 }, (_, i) => i));
    const parts = Array.from({ length: 24 }, (_, i) => join(folder, `part${i}.bin`));
    parts.forEach((file, i) => writeFileSync(file, new Uint8Array(70_000 + i).fill(i)));
    expect(sharedMemory(app)).toEqual({ descriptors: 0, mappings: 0 });

    // 50 MB, taken once; a second take and an unknown or malformed token find nothing.
    expect(await keepUntaken(browser, 'large', 'fs', { op: 'read_file', path: join(folder, 'large.bin'), binary: true })).toBe(
      'mapped',
    );
    expect(await takeKept(browser, 'large')).toEqual({ length: 50 * 1024 * 1024, wrong: 0 });
    expect(await takeKept(browser, 'large')).toBeNull();
    // Taken: its memory is freed in every process.
    await waitForMemory(app, { descriptors: 0, mappings: 0 });
    expect(
      await browser.execute(() => {
        const take = (window as unknown as { kirTakeBulk: (t: unknown) => unknown }).kirTakeBulk;
        return [take('0'.repeat(32)), take('not a token'), take(undefined)];
      }),
    ).toEqual([null, null, null]);

    // Every byte value, through the interface's own transport, and many answers at once, files
    // and rows mixed, each to its own request.
    const read = await browser.executeAsync(
      (every: string, files: string[], done: (r: unknown) => void) => {
        const post = window.kirHost!.post;
        const take = async (answer: unknown) => {
          const bulk = (answer as Record<symbol, { kind: string; take?: () => ArrayBuffer | null }>)[Symbol.for('kir.bulk')];
          const buffer = bulk.take!();
          return bulk.kind === 'bytes' ? new Uint8Array(buffer!) : JSON.parse(new TextDecoder().decode(buffer!));
        };
        const rowsSql =
          "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 9000) SELECT n, printf('fila %d', n) AS texto FROM c WHERE n > ?";
        void (async () => {
          const db = (await post('sql', { op: 'load', db: 'sqlite:bulk-rows.db' })) as string;
          const all = (await take(await post('fs', { op: 'read_file', path: every, binary: true }))) as Uint8Array;
          const [bytes, selects] = await Promise.all([
            Promise.all(files.map(async (path) => (await take(await post('fs', { op: 'read_file', path, binary: true }))) as Uint8Array)),
            Promise.all(
              files.map(async (_, i) => {
                const sets = (await take(
                  await post('sql', { op: 'select', db, sql: rowsSql, values: [i], compact: true }),
                )) as Array<{ rows: unknown[][] }>;
                return [sets[0].rows.length, sets[0].rows[0]];
              }),
            ),
          ]);
          done({
            every: Array.from(all),
            files: bytes.map((b, i) => [b.length, b.every((v) => v === i)]),
            selects,
          });
        })().catch((e) => done(String(e)));
      },
      join(folder, 'every.bin'),
      parts,
    );
    expect(read).toEqual({
      every: Array.from({ length: 256 }, (_, i) => i),
      files: parts.map((_, i) => [70_000 + i, true]),
      selects: parts.map((_, i) => [9000 - i, [i + 1, `fila ${i + 1}`]]),
    });
    await waitForMemory(app, { descriptors: 0, mappings: 0 });

    // A large select as the interface sends it comes the same way, as the binary rows body.
    expect(
      await browser.executeAsync((done: (r: unknown) => void) => {
        void (async () => {
          const post = window.kirHost!.post;
          const db = (await post('sql', { op: 'load', db: 'sqlite:bulk-rows.db' })) as string;
          const sql =
            "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 9000) SELECT n, printf('fila %d', n) AS texto FROM c";
          const answer = await post('sql', { op: 'select', db, sql, values: [], compact: 'rows' });
          const bulk = (answer as Record<symbol, { kind: string; take?: () => ArrayBuffer | null }>)[Symbol.for('kir.bulk')];
          const buffer = bulk.take!()!;
          const head = new DataView(buffer);
          // The mark, the set count, and the set's columns and rows.
          done([bulk.kind, new TextDecoder().decode(buffer.slice(0, 4)), head.getUint32(4, true), head.getUint32(8, true), head.getUint32(12, true)]);
        })().catch((e) => done(String(e)));
      }),
    ).toEqual(['rows', 'KRW1', 1, 2, 9000]);
    await waitForMemory(app, { descriptors: 0, mappings: 0 });

    // An answer taken through the interface's transport is gone after; so is one read twice.
    expect(
      await browser.executeAsync((path: string, done: (r: unknown) => void) => {
        void window.kirHost!.post('fs', { op: 'read_file', path, binary: true }).then((answer) => {
          const bulk = (answer as Record<symbol, { take: () => ArrayBuffer | null }>)[Symbol.for('kir.bulk')];
          done([bulk.take()?.byteLength ?? null, bulk.take()]);
        });
      }, join(folder, 'every.bin')),
    ).toEqual([256, null]);

    // Another document of the page cannot take what was sent to this one: a reload frees it.
    expect(await keepUntaken(browser, 'left', 'fs', { op: 'read_file', path: join(folder, 'large.bin'), binary: true })).toBe(
      'mapped',
    );
    expect(sharedMemory(app)).toEqual({ descriptors: 1, mappings: 0 });
    await browser.execute(() => location.reload());
    await browser.waitUntil(() => browser.execute(() => document.readyState === 'complete' && !!window.kirHost), {
      timeout: 30000,
    });
    // A frame inside the page has no way to take answers; its own post still works.
    expect(
      await browser.execute(() => {
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        const inFrame = typeof (frame.contentWindow as unknown as { kirTakeBulk?: unknown }).kirTakeBulk;
        frame.remove();
        return [inFrame, typeof (window as unknown as { kirTakeBulk?: unknown }).kirTakeBulk];
      }),
    ).toEqual(['undefined', 'function']);
    await waitForMemory(app, { descriptors: 0, mappings: 0 });

    // An answer not taken within its lifetime is freed and refused.
    expect(await keepUntaken(browser, 'late', 'fs', { op: 'read_file', path: join(folder, 'every.bin'), binary: true })).toBe(
      'mapped',
    );
    expect(sharedMemory(app)).toEqual({ descriptors: 1, mappings: 0 });
    await new Promise((r) => setTimeout(r, LIFETIME_MS + 1500));
    expect(await takeKept(browser, 'late')).toBeNull();
    await waitForMemory(app, { descriptors: 0, mappings: 0 });
  });
});
