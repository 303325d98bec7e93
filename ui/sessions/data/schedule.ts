// Reading and writing the play schedule stored on a catalogue item.
import { getDb } from '../../db';
import type { PlaySchedule, ScheduleConfig } from './types';

interface ScheduleRow {
  id: number;
  opttotal: number | null;
  posicioninicial: string | null;
  posicionfinal: string | null;
  repite: number | null;
  pausa: number | null;
  inicio_lento: number | null;
  inicio_segundos: number | null;
}

const position = (value: string | null): string | null =>
  value == null || value === '' ? null : value;

/**
 * A stored schedule as the player and the dialog read it: an empty position is not set (null), a
 * missing `opttotal` means the whole song (1), missing numbers are 0.
 */
export function scheduleFromRow(row: ScheduleRow): ScheduleConfig {
  return {
    id: row.id,
    opttotal: row.opttotal ?? 1,
    posicioninicial: position(row.posicioninicial),
    posicionfinal: position(row.posicionfinal),
    repite: row.repite ?? 0,
    pausa: row.pausa ?? 0,
    inicio_lento: row.inicio_lento ?? 0,
    inicio_segundos: row.inicio_segundos ?? 0,
  };
}

/** The schedule of a catalogue item, or null when the item does not exist. */
export async function getScheduleConfig(itemId: number): Promise<ScheduleConfig | null> {
  const db = await getDb();
  const rows = await db.select<ScheduleRow>(
    `SELECT id, opttotal, posicioninicial, posicionfinal, repite, pausa, inicio_lento,
       inicio_segundos
     FROM kir_temasclases WHERE id = $1`,
    [itemId],
  );
  return rows.length > 0 ? scheduleFromRow(rows[0]) : null;
}

/** Writes the seven schedule columns of a catalogue item; answers true. */
export async function saveScheduleConfig(itemId: number, schedule: PlaySchedule): Promise<boolean> {
  const db = await getDb();
  await db.execute(
    `UPDATE kir_temasclases
     SET opttotal = $1, posicioninicial = $2, posicionfinal = $3, repite = $4, pausa = $5,
       inicio_lento = $6, inicio_segundos = $7
     WHERE id = $8`,
    [
      schedule.opttotal,
      schedule.posicioninicial,
      schedule.posicionfinal,
      schedule.repite,
      schedule.pausa,
      schedule.inicio_lento,
      schedule.inicio_segundos,
      itemId,
    ],
  );
  return true;
}

