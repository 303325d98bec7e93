// The queue played from a list kept by columns (the music screen's, read through the real SQL
// bridge and merged as the screen merges it) against the same list as row objects: the same songs
// in the same order, through every move, a deleted song and a later change of the list.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { mergeMusicRows } from '../music/musicLoad';
import { keptMusicList } from '../music/musicRows';
import { withMarks } from '../music/musicSelection';
import type { MusicItem } from '../music/types';
import { Database } from '../platform/sql';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { initialPlayerFields, usePlayerStore } from './playerStore';

type Step = 'next' | 'previous' | { remove: number } | 'repeat';

// What the player reaches at each step: the current entry and the whole queue as objects.
function play(list: MusicItem[], start: number, steps: readonly Step[]): unknown[] {
  usePlayerStore.setState({ ...initialPlayerFields });
  const player = usePlayerStore.getState();
  player.requestPlay(list[start]);
  player.setQueue(list);
  player.setCurrentIndex(start);
  const seen: unknown[] = [];
  for (const step of steps) {
    const s = usePlayerStore.getState();
    if (step === 'next') s.playNext();
    else if (step === 'previous') s.playPrevious();
    else if (step === 'repeat') s.toggleRepeat();
    else s.removeFromQueue(step.remove);
    const after = usePlayerStore.getState();
    seen.push([after.currentIndex, after.currentItem, after.playRequestId, after.queue.length, [...after.queue]]);
  }
  return seen;
}

describe('the queue as a snapshot of kept columns', () => {
  let host: HeadlessHost;
  let db: Database;
  let kept: MusicItem[];
  let objects: MusicItem[];
  beforeAll(async () => {
    host = await attachHeadlessHost();
    db = await Database.load('sqlite:' + join(host.dataDir, 'queue.db'));
    await db.execute('CREATE TABLE r (id INTEGER, id_tema_ejercicio INTEGER, nombre TEXT, ejercicio TEXT, colortema INTEGER)');
    const rows = [
      [1, 10, 'Luna', 'Respiración', 0],
      [2, 20, 'Mar 🎵', 'abrazo', 1],
      [1, 11, 'Luna', 'Tango', 2],
      [3, 30, 'Río', 'Abrazo', null],
      [4, 40, '', 'ñandú', 3],
    ];
    for (const row of rows) await db.execute('INSERT INTO r VALUES ($1, $2, $3, $4, $5)', row);
    const sql = 'SELECT * FROM r ORDER BY rowid';
    const personal = [
      { id: -7, id_tema_ejercicio: -7, nombre: 'Propia', ejercicio: 'tango', colortema: 0, source: 'personal' },
    ] as MusicItem[];
    // The screen's list of the view "all" (kept columns and personal objects, sorted), and the
    // same list made of row objects.
    kept = mergeMusicRows('all', keptMusicList(await db.selectKept(sql)), personal);
    objects = mergeMusicRows('all', await db.select<MusicItem>(sql), personal).map((row) => ({ ...row }));
  });
  afterAll(async () => {
    await db.close();
    await releaseHeadlessHost(host);
  });
  beforeEach(() => usePlayerStore.setState({ ...initialPlayerFields }));

  it('holds the rows the list holds, in its order', () => {
    expect([...kept]).toEqual(objects);
    expect(objects.map((row) => row.nombre)).toEqual(['Mar 🎵', 'Río', '', 'Luna', 'Luna', 'Propia']);
  });

  const cases: Array<{ name: string; start: number; steps: Step[] }> = [
    { name: 'to the end and past it without continuous play', start: 0, steps: ['next', 'next', 'next', 'next', 'next', 'next', 'previous'] },
    { name: 'wrapping at both ends with continuous play', start: 4, steps: ['repeat', 'next', 'next', 'next', 'previous', 'previous', 'previous', 'previous'] },
    { name: 'a deleted song before, at and after the current entry', start: 4, steps: [{ remove: 2 }, 'next', { remove: 1 }, 'previous', { remove: 4 }, 'next', { remove: 99 }] },
    { name: 'every catalogue song deleted, the personal one stays', start: 0, steps: [{ remove: 1 }, { remove: 2 }, { remove: 3 }, { remove: 4 }, 'next', 'previous'] },
  ];
  it.each(cases)('plays the same songs in the same order: $name', ({ start, steps }) => {
    expect(play(kept, start, steps)).toEqual(play(objects, start, steps));
  });

  it('keeps the list as it was when play was pressed, whatever the list does after', () => {
    const player = usePlayerStore.getState();
    player.setQueue(kept);
    const marked = withMarks(kept, 30, 3);
    expect(marked.find((row) => row.id_tema_ejercicio === 30)?.colortema).toBe(3);
    expect(usePlayerStore.getState().queue.find((row) => row.id_tema_ejercicio === 30)?.colortema).toBeNull();
    // A plain list is copied, as before.
    const plain = [...objects];
    player.setQueue(plain);
    plain.pop();
    expect(usePlayerStore.getState().queue).toHaveLength(objects.length);
  });
});
