// The links synchronisation: asks for the topics and links changed since the server's last
// synchronisation mark ("enlaces" in meta_sync) and stores them keeping the local read marks.
import { apiClient, serverPaths } from '../account/auth';
import { getExistingIds, getLastSyncAt, setLastSyncAt, upsertRows } from '../db';
import { currentContentLang } from './contentLang';
import { LINKS_TABLE, TOPICOS_TABLE, ensureEnlacesTables } from './contentTables';

export interface EnlacesSyncResult {
  ok: boolean;
  /** Topics not held before. */
  nuevos: number;
}

export interface EnlacesAnswer {
  topicos?: Array<Record<string, unknown>>;
  links?: Array<Record<string, unknown>>;
  sync_at?: string | null;
}

const TOPICO_COLUMNS = ['id', 'titulo', 'descripcion', 'autor', 'gratis', 'modulo', 'updated_at'];
const LINK_COLUMNS = ['id_tbl', 'id_tbltitulos', 'titulo', 'descripcion', 'link', 'updated_at'];

/** The links exchange: what changed after the cursor, in the given content language. */
export async function fetchEnlacesIncremental(lastSyncAt: string, lang: string): Promise<EnlacesAnswer> {
  const answer = await apiClient.post<EnlacesAnswer>(serverPaths.enlacesSyncIncremental.path, {
    last_sync_at: lastSyncAt,
    lang,
  });
  return answer.data;
}

function listOf(value: unknown, what: string): Array<Record<string, unknown>> {
  if (!Array.isArray(value)) throw new Error(`la respuesta no trae ${what}`);
  return value as Array<Record<string, unknown>>;
}

export async function syncEnlaces(): Promise<EnlacesSyncResult> {
  try {
    const lang = currentContentLang();
    await ensureEnlacesTables('esp');
    const cursor = await getLastSyncAt('enlaces');
    const answer = await fetchEnlacesIncremental(cursor, lang);

    const topicos = listOf(answer?.topicos, 'topicos');
    const held = await getExistingIds(TOPICOS_TABLE, 'id');
    const nuevos = topicos.filter((t) => !held.has(t.id)).length;
    await upsertRows(TOPICOS_TABLE, 'id', TOPICO_COLUMNS, topicos);
    await upsertRows(LINKS_TABLE, 'id_tbl', LINK_COLUMNS, listOf(answer?.links, 'links'));

    if (answer.sync_at) await setLastSyncAt('enlaces', String(answer.sync_at));
    return { ok: true, nuevos };
  } catch (error) {
    console.warn('[syncEnlaces] sync falló (¿sin internet?):', error);
    return { ok: false, nuevos: 0 };
  }
}
