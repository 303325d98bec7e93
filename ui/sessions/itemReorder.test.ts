import { describe, expect, it } from 'vitest';
import { addSongToSession, createSession, getSessionItems } from './data';
import { addPersonalPlace, sessionsHostForTests } from './data/testSupport';
import { moveItem, numberedOrders, saveItemOrder, withPositions } from './itemReorder';
import { run, sql } from './uiTestSupport';

describe('reordering a session by dragging', () => {
  sessionsHostForTests();

  it('moves an item to the target place, or nowhere for a drop on itself or an unknown id', () => {
    const list = [{ id: 1 }, { id: 2 }, { id: -3 }, { id: 4 }];
    expect(moveItem(list, 4, 1)?.map((i) => i.id)).toEqual([4, 1, 2, -3]);
    expect(moveItem(list, 1, -3)?.map((i) => i.id)).toEqual([2, -3, 1, 4]);
    expect(moveItem(list, 2, 2)).toBeNull();
    expect(moveItem(list, 2, null)).toBeNull();
    expect(moveItem(list, 9, 1)).toBeNull();
    expect(moveItem(list, 1, 9)).toBeNull();
  });

  it('renumbers the whole merged list from 1 when the last (personal) item goes to the top', async () => {
    const session = await createSession('Orden', '2024-05-01', 1, 0, '');
    for (const song of [1, 2, 3]) await addSongToSession(session, song, 0);
    const rows = await sql<{ id: number }>('SELECT id FROM kir_temasclases WHERE id_clase = $1 ORDER BY id', [session]);
    // Orders with gaps and a tie, as an older program or a removal leaves them.
    await run('UPDATE kir_temasclases SET orden = CASE id WHEN $1 THEN 3 WHEN $2 THEN 7 ELSE 7 END WHERE id_clase = $3', [
      rows[0].id,
      rows[1].id,
      session,
    ]);
    const personal = await addPersonalPlace(session, 20, { nombre: 'Mía' });
    // Another session's item must not move.
    const other = await createSession('Otra', '2024-05-02', 1, 0, '');
    await addSongToSession(other, 5, 0);

    const before = await getSessionItems(session);
    expect(before.map((i) => i.id)).toEqual([rows[0].id, rows[1].id, rows[2].id, -personal]);
    const moved = withPositions(moveItem(before, -personal, before[0].id)!);
    expect(numberedOrders(moved)).toEqual({
      catalogue: [
        { id: rows[0].id, orden: 2 },
        { id: rows[1].id, orden: 3 },
        { id: rows[2].id, orden: 4 },
      ],
      personal: [{ id: personal, orden: 1 }],
    });
    await saveItemOrder(session, moved);

    const after = await getSessionItems(session);
    expect(after.map((i) => [i.id, i.songOrder])).toEqual([
      [-personal, 1],
      [rows[0].id, 2],
      [rows[1].id, 3],
      [rows[2].id, 4],
    ]);
    expect(moved.map((i) => i.songOrder)).toEqual([1, 2, 3, 4]);
    expect((await getSessionItems(other)).map((i) => i.songOrder)).toEqual([1]);
  });
});
