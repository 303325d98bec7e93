// The library "drip": asks the server for the library items after the highest item id received
// so far, stores them keeping the local read marks, and counts what is new by kind. The cursor
// lives in "config.json", so it survives catalogue downloads and restores.
import { apiAddress, authorizedFetch, getToken, serverPaths } from '../account/auth';
import { getDb, getExistingIds, upsertRows } from '../db';
import { openConfig } from '../platform/store';
import type { NuevosPorCategoria } from './notificationsStore';
import { currentContentLang } from './contentLang';
import { BIBLIOTECA_TABLE, ensureBibliotecaTables } from './contentTables';

export const ULTIMO_ID_KEY = 'biblioteca_ultimo_id_tbl';

export interface BibliotecaSyncResult {
  ok: boolean;
  /** New items of the three kinds. */
  nuevos: number;
  nuevosPorCategoria: NuevosPorCategoria;
  /** The account's first delivery. */
  esPrimerSync: boolean;
  /** Items in the answer. */
  totalRecibido: number;
}

const ITEM_COLUMNS = [
  'id_tbl',
  'titulo',
  'nota',
  'fecha',
  'glosario',
  'id_fuente',
  'link',
  'id_archivonotas',
  'esvideo',
  'adicional',
  'fecha_subida',
  'updated_at',
] as const;

const failed = (): BibliotecaSyncResult => ({
  ok: false,
  nuevos: 0,
  nuevosPorCategoria: { notas: 0, glosario: 0, archivos: 0 },
  esPrimerSync: false,
  totalRecibido: 0,
});


/** The library cursor: the highest item id received, or null before the first delivery. */
export async function getUltimoIdTbl(): Promise<number | null> {
  const value = await (await openConfig()).get<unknown>(ULTIMO_ID_KEY);
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export async function setUltimoIdTbl(id: number): Promise<void> {
  await (await openConfig()).set(ULTIMO_ID_KEY, id);
}

interface DripAnswer {
  notas?: unknown;
  is_first_sync?: unknown;
}

type DripItem = Record<string, unknown> & { id_tbl?: unknown; glosario?: unknown };

export async function syncBiblioteca(): Promise<BibliotecaSyncResult> {
  try {
    const lang = currentContentLang();
    await ensureBibliotecaTables('esp');
    if (!(await getToken())) return failed();

    const cursor = await getUltimoIdTbl();
    const response = await authorizedFetch(await apiAddress(serverPaths.bibliotecaDrip.path), {
      method: serverPaths.bibliotecaDrip.method,
      headers: { 'Content-Type': 'application/json', Accept: '*/*' },
      body: { kind: 'json', value: { [ULTIMO_ID_KEY]: cursor, lang } },
    });
    if (response.status < 200 || response.status > 299) {
      await response.cancel().catch(() => undefined);
      return failed();
    }
    const answer = (await response.json()) as DripAnswer | null;
    const notas: DripItem[] = Array.isArray(answer?.notas) ? (answer.notas as DripItem[]) : [];
    const esPrimerSync = answer?.is_first_sync === true;

    const held = await getExistingIds(BIBLIOTECA_TABLE, 'id_tbl');
    const nuevosPorCategoria: NuevosPorCategoria = { notas: 0, glosario: 0, archivos: 0 };
    for (const item of notas) {
      if (held.has(item.id_tbl)) continue;
      const kind = Number(item.glosario);
      if (kind === 0) nuevosPorCategoria.notas += 1;
      else if (kind === 1) nuevosPorCategoria.glosario += 1;
      else if (kind === 2) nuevosPorCategoria.archivos += 1;
    }

    await upsertRows(BIBLIOTECA_TABLE, 'id_tbl', ITEM_COLUMNS, notas);
    if (esPrimerSync) await (await getDb()).execute(`UPDATE ${BIBLIOTECA_TABLE} SET leido = 1`);

    if (notas.length > 0) {
      // The highest id of this answer, even when a stored cursor was higher.
      let highest = 0;
      for (const item of notas) {
        const id = Number(item.id_tbl);
        if (Number.isFinite(id) && id > highest) highest = id;
      }
      await setUltimoIdTbl(highest);
    }

    const { notas: n, glosario: g, archivos: a } = nuevosPorCategoria;
    return { ok: true, nuevos: n + g + a, nuevosPorCategoria, esPrimerSync, totalRecibido: notas.length };
  } catch (error) {
    console.warn('[syncBiblioteca] drip falló (¿sin internet?):', error);
    return failed();
  }
}
