// The library and links content of the development server, in Spanish, Portuguese and English:
//   POST desktop/biblioteca/drip      the library items after the caller's cursor ("is_first_sync"
//                                     false: the sample catalogue already holds the older items)
//   POST enlaces/sync-incremental     the topics changed after "last_sync_at", with their links
//   POST admin/biblioteca/notas       an administrator's new note, delivered by later drips
//
// Test controls:
//   POST __test/drip {answers}        the next drips answer these bodies, in order ({notas,
//                                     is_first_sync}); then the server's own content again
//   GET  __test/drip-requests         the bodies of the drips received
//   POST __test/enlaces {answers}     the same for the links exchange
//   GET  __test/enlaces-requests      the bodies of the links exchanges received
import type { SampleAccount } from './accounts';
import type { RouteAnswer, Route, TestControl } from './server';

export interface ContentHost {
  route(key: string, handler: Route, options?: { public?: boolean }): void;
  control(name: string, control: TestControl): void;
}

type Lang = 'esp' | 'pt' | 'en';
type Item = Record<string, unknown> & { id_tbl: number; lang: Lang };

// Ids above the sample catalogue's (which holds items from 1 up), so that they count as new.
const FIRST_SERVER_ID = 201;

const itemTexts: Array<{ glosario: number; esp: [string, string]; pt: [string, string]; en: [string, string]; grupo?: number }> = [
  {
    glosario: 0,
    esp: ['Novedades del encuentro anual', 'Fechas y lugares del encuentro.\nInscripción abierta.'],
    pt: ['Novidades do encontro anual', 'Datas e lugares do encontro.\nInscrições abertas.'],
    en: ['News of the yearly meeting', 'Dates and places of the meeting.\nRegistration is open.'],
  },
  {
    glosario: 0,
    esp: ['Música para grupos nuevos', 'Sugerencias para las primeras clases.'],
    pt: ['Música para grupos novos', 'Sugestões para as primeiras aulas.'],
    en: ['Music for new groups', 'Suggestions for the first classes.'],
  },
  {
    glosario: 1,
    esp: ['Glosario: intensidad', 'El grado de activación que propone un ejercicio.'],
    pt: ['Glossário: intensidade', 'O grau de ativação que um exercício propõe.'],
    en: ['Glossary: intensity', 'How much activation an exercise asks for.'],
  },
  {
    glosario: 2,
    esp: ['Cuaderno de rondas (PDF)', 'El cuaderno actualizado.'],
    pt: ['Caderno de rodas (PDF)', 'O caderno atualizado.'],
    en: ['Round book (PDF)', 'The updated book.'],
    grupo: 107,
  },
];

function serverItems(): Item[] {
  const items: Item[] = [];
  for (const lang of ['esp', 'pt', 'en'] as const) {
    itemTexts.forEach((text, i) => {
      const [titulo, nota] = text[lang];
      const day = `2026-11-${String(10 + i).padStart(2, '0')}`;
      items.push({
        id_tbl: FIRST_SERVER_ID + i,
        lang,
        titulo,
        nota,
        fecha: day,
        glosario: text.glosario,
        id_fuente: 1,
        link: '',
        id_archivonotas: text.grupo ?? null,
        esvideo: 0,
        adicional: '',
        fecha_subida: `${day} 09:00:00`,
        updated_at: `${day}T09:00:00Z`,
      });
    });
  }
  return items;
}

const topicTexts: Record<Lang, Array<[string, string]>> = {
  esp: [
    ['Charlas del encuentro', 'Las charlas grabadas del último encuentro.'],
    ['Listas recomendadas', 'Listas de música para cada momento de la clase.'],
  ],
  pt: [
    ['Palestras do encontro', 'As palestras gravadas do último encontro.'],
    ['Listas recomendadas', 'Listas de música para cada momento da aula.'],
  ],
  en: [
    ['Talks of the meeting', 'The recorded talks of the last meeting.'],
    ['Recommended lists', 'Music lists for each moment of the class.'],
  ],
};

const langOf = (value: unknown): Lang => (value === 'pt' || value === 'en' ? value : 'esp');

export function registerContentRoutes(server: ContentHost): void {
  let items = serverItems();
  let nextNoteId = 301;
  let scriptedDrips: unknown[] = [];
  let dripRequests: unknown[] = [];
  let scriptedLinks: unknown[] = [];
  let linkRequests: unknown[] = [];

  server.route('POST desktop/biblioteca/drip', (ctx) => {
    const body = (ctx.json() ?? {}) as { biblioteca_ultimo_id_tbl?: unknown; lang?: unknown };
    dripRequests.push(body);
    if (scriptedDrips.length > 0) return { status: 200, json: scriptedDrips.shift() };
    const cursor = typeof body.biblioteca_ultimo_id_tbl === 'number' ? body.biblioteca_ultimo_id_tbl : 0;
    const lang = langOf(body.lang);
    const notas = items
      .filter((item) => item.lang === lang && item.id_tbl > cursor)
      .map(({ lang: _lang, ...item }) => item);
    return { status: 200, json: { notas, is_first_sync: false } };
  });

  server.route('POST enlaces/sync-incremental', (ctx) => {
    const body = (ctx.json() ?? {}) as { last_sync_at?: unknown; lang?: unknown };
    linkRequests.push(body);
    if (scriptedLinks.length > 0) return { status: 200, json: scriptedLinks.shift() };
    const since = typeof body.last_sync_at === 'string' ? body.last_sync_at : '';
    const updated = '2026-11-20T12:00:00Z';
    if (since >= updated) return { status: 200, json: { topicos: [], links: [], sync_at: since } };
    const topicos = topicTexts[langOf(body.lang)].map(([titulo, descripcion], i) => ({
      id: 101 + i,
      titulo,
      descripcion,
      autor: 'Equipo pedagógico',
      gratis: 1,
      modulo: 'formacion',
      updated_at: updated,
    }));
    const links = topicos.flatMap((topic, i) =>
      [1, 2].map((k) => ({
        id_tbl: 1000 + i * 10 + k,
        id_tbltitulos: topic.id,
        titulo: `${topic.titulo} ${k}`,
        descripcion: '',
        link: `https://videos.example.org/enlaces/${topic.id}/${k}`,
        updated_at: updated,
      })),
    );
    return { status: 200, json: { topicos, links, sync_at: updated } };
  });

  server.route('POST admin/biblioteca/notas', (ctx) => {
    const account = ctx.account as SampleAccount;
    if (!account.admin) return { status: 403, json: { message: 'Solo administradores' } };
    const body = (ctx.json() ?? {}) as { titulo?: unknown; contenido?: unknown; glosario?: unknown; lang?: unknown };
    if (typeof body.titulo !== 'string' || typeof body.contenido !== 'string' || !body.titulo || !body.contenido) {
      return { status: 422, json: { message: 'Faltan el título o el contenido' } };
    }
    const id = nextNoteId++;
    const now = new Date().toISOString();
    items.push({
      id_tbl: id,
      lang: langOf(body.lang),
      titulo: body.titulo,
      nota: body.contenido,
      fecha: now.slice(0, 10),
      glosario: body.glosario === 1 ? 1 : 0,
      id_fuente: 1,
      link: '',
      id_archivonotas: null,
      esvideo: 0,
      adicional: '',
      fecha_subida: `${now.slice(0, 10)} ${now.slice(11, 19)}`,
      updated_at: now,
    });
    return { status: 201, json: { id } };
  });

  const listOf = (data: unknown): unknown[] => {
    const answers = (data as { answers?: unknown } | null)?.answers;
    return Array.isArray(answers) ? answers : [];
  };
  const ok = (): RouteAnswer => ({ status: 200, json: { ok: true } });

  server.control('drip', {
    handle(data) {
      scriptedDrips = listOf(data);
      return ok();
    },
  });
  server.control('drip-requests', { handle: () => ({ status: 200, json: dripRequests }) });
  server.control('enlaces', {
    handle(data) {
      scriptedLinks = listOf(data);
      return ok();
    },
  });
  server.control('enlaces-requests', {
    handle: () => ({ status: 200, json: linkRequests }),
    reset() {
      items = serverItems();
      nextNoteId = 301;
      scriptedDrips = [];
      dripRequests = [];
      scriptedLinks = [];
      linkRequests = [];
    },
  });
}
