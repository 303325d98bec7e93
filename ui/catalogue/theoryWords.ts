// The generative words of a theory: the words linked to it, the words not linked to it, and
// linking, unlinking and creating words. New words and new links are numbered "largest id + 1"
// inside the catalogue write queue.
import { getDb, tableExists } from '../db';
import type { Database } from '../platform/sql';
import { WORD_LINKS_TABLE, WORDS_TABLE, type GenerativeWord } from './theoryFields';
import { nextId } from './theoryRows';
import { queueCatalogueWrite } from './writeQueue';

async function wordTablesExist(): Promise<boolean> {
  const [words, links] = await Promise.all([tableExists(WORDS_TABLE), tableExists(WORD_LINKS_TABLE)]);
  return words && links;
}

/** The words linked to the theory, by name. */
export async function getTheoryWords(theoryId: number): Promise<GenerativeWord[]> {
  if (!(await wordTablesExist())) return [];
  const db = await getDb();
  return db.select<GenerativeWord>(
    `SELECT w.id_tbl AS id_tbl, w.nombre AS nombre
       FROM ${WORDS_TABLE} w
       JOIN ${WORD_LINKS_TABLE} tw ON tw.id_palabra = w.id_tbl
      WHERE tw.id_teoria = $1
      ORDER BY w.nombre`,
    [theoryId],
  );
}

/** The words no link row ties to the theory, by name. */
export async function getUnlinkedWords(theoryId: number): Promise<GenerativeWord[]> {
  if (!(await wordTablesExist())) return [];
  const db = await getDb();
  // NOT EXISTS rather than NOT IN: a link row with a NULL word would make NOT IN answer nothing.
  return db.select<GenerativeWord>(
    `SELECT w.id_tbl AS id_tbl, w.nombre AS nombre
       FROM ${WORDS_TABLE} w
      WHERE NOT EXISTS (
        SELECT 1 FROM ${WORD_LINKS_TABLE} tw WHERE tw.id_teoria = $1 AND tw.id_palabra = w.id_tbl
      )
      ORDER BY w.nombre`,
    [theoryId],
  );
}

async function insertLink(db: Database, theoryId: number, wordId: number): Promise<number> {
  const id = await nextId(db, WORD_LINKS_TABLE, 'id_tbl');
  await db.execute(`INSERT INTO ${WORD_LINKS_TABLE} (id_tbl, id_teoria, id_palabra) VALUES ($1, $2, $3)`, [
    id,
    theoryId,
    wordId,
  ]);
  return id;
}

/** Ties a word to a theory with a new link row (an existing link is not looked for). */
export function linkWordToTheory(theoryId: number, wordId: number): Promise<void> {
  return queueCatalogueWrite(async () => {
    await insertLink(await getDb(), theoryId, wordId);
  });
}

/** Removes every link row between the theory and the word. */
export function unlinkWordFromTheory(theoryId: number, wordId: number): Promise<void> {
  // Queued so that it keeps its place after a link asked for before it.
  return queueCatalogueWrite(async () => {
    const db = await getDb();
    await db.execute(`DELETE FROM ${WORD_LINKS_TABLE} WHERE id_teoria = $1 AND id_palabra = $2`, [theoryId, wordId]);
  });
}

/**
 * Creates a word with the name as given and links it to the theory; answers the new word's id.
 * An existing word of that name is not looked for (the dialog does that).
 */
export function createWordAndLink(theoryId: number, name: string): Promise<number> {
  return queueCatalogueWrite(async () => {
    const db = await getDb();
    const wordId = await nextId(db, WORDS_TABLE, 'id_tbl');
    await db.execute(`INSERT INTO ${WORDS_TABLE} (id_tbl, nombre) VALUES ($1, $2)`, [wordId, name]);
    await insertLink(db, theoryId, wordId);
    return wordId;
  });
}
