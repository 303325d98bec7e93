// The library screen: notes, glossary terms and files in tabs with their unread badges, a search
// by title or author, an unread filter and two sorts; the opened item on the right, marked read
// as it opens (the sidebar badge falls with it). Administrators can post a new note. The tab and
// the opened item are remembered for the rest of the run.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { useDebouncer } from '../shell/debounce';
import { BibliotecaDetail } from './BibliotecaDetail';
import { BibliotecaList } from './BibliotecaList';
import {
  countBibliotecaUnreadByKind,
  getArchivosDeNota,
  getBibliotecaItems,
  markBibliotecaItemRead,
  type ArchivoNota,
  type BibliotecaItem,
} from './bibliotecaQueries';
import { bibliotecaTabs, filterItems, sortItems, type BibliotecaSort, type BibliotecaTab } from './bibliotecaView';
import { keepContentScreens, keptContentScreens } from './contentScreenState';
import { useNotifications } from './notificationsStore';
import { NuevaNotaModal } from './NuevaNotaModal';
import { openApunte } from './openApunte';
import { syncBiblioteca } from './syncBiblioteca';

const TAG = '[BibliotecaScreen]';
export const SEARCH_DELAY = 300;

type TabCounts = Record<BibliotecaTab, number>;
const noCounts: TabCounts = { todos: 0, notas: 0, glosario: 0, archivos: 0 };

function Badge({ count, testId }: { count: number; testId: string }) {
  if (count <= 0) return null;
  return (
    <span data-testid={testId} className="rounded-[8px] px-[5px] text-[10px] font-bold text-white" style={{ background: '#E24B4A' }}>
      {count}
    </span>
  );
}

export function BibliotecaScreen() {
  const { t } = useTranslation();
  const isAdmin = useNotifications((s) => s.isAdmin);
  const bibliotecaUnread = useNotifications((s) => s.bibliotecaUnread);
  const [tab, setTab] = useState<BibliotecaTab>(() => keptContentScreens().bibliotecaTab);
  const [items, setItems] = useState<BibliotecaItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [loaded, setLoaded] = useState(0);
  const [selected, setSelected] = useState<BibliotecaItem | null>(null);
  const [attachments, setAttachments] = useState<ArchivoNota[]>([]);
  const [searchInput, setSearchInput] = useState('');
  const [search, setSearch] = useState('');
  const [unreadOnly, setUnreadOnly] = useState(false);
  const [sort, setSort] = useState<BibliotecaSort>('alpha');
  const [counts, setCounts] = useState<TabCounts>(noCounts);
  const [newNote, setNewNote] = useState(false);
  const loads = useRef(0);
  const reopened = useRef(false);
  const searchWait = useDebouncer(SEARCH_DELAY);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      searchWait.cancel();
    };
  }, [searchWait]);

  const loadTab = useCallback(async (key: BibliotecaTab) => {
    const load = ++loads.current;
    setLoading(true);
    let list: BibliotecaItem[] = [];
    try {
      list = await getBibliotecaItems(bibliotecaTabs.find((entry) => entry.key === key)?.glosario ?? null);
    } catch (error) {
      console.error(`${TAG} Error cargando items:`, error);
    }
    if (!live.current || load !== loads.current) return;
    setItems(list);
    setLoading(false);
    setLoaded((n) => n + 1);
  }, []);

  useEffect(() => {
    void loadTab(tab);
  }, [tab, loadTab]);

  // The badges of the tabs, after every load and whenever the sidebar's count changes.
  useEffect(() => {
    let current = true;
    countBibliotecaUnreadByKind()
      .then((byKind) => {
        if (!current) return;
        setCounts({ todos: byKind[0] + byKind[1] + byKind[2], notas: byKind[0], glosario: byKind[1], archivos: byKind[2] });
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [loaded, bibliotecaUnread]);

  const open = useCallback(async (item: BibliotecaItem) => {
    setSelected(item);
    keepContentScreens({ bibliotecaItemId: item.id_tbl });
    setAttachments([]);
    if (Number(item.glosario) === 2) {
      getArchivosDeNota(item.id_archivonotas)
        .then((files) => {
          if (live.current) setAttachments(files);
        })
        .catch(() => undefined);
    }
    if (Number(item.leido) !== 0) return;
    try {
      await markBibliotecaItemRead(item.id_tbl);
      const read = { ...item, leido: 1 };
      if (live.current) {
        setItems((list) => list.map((row) => (row.id_tbl === item.id_tbl ? read : row)));
        setSelected((current) => (current?.id_tbl === item.id_tbl ? read : current));
      }
      useNotifications.getState().decrementBiblioteca();
    } catch (error) {
      console.error(`${TAG} Error marcando como leído:`, error);
    }
  }, []);

  // Back on the screen: the first list that holds something opens the remembered item again.
  useEffect(() => {
    if (reopened.current || items.length === 0) return;
    reopened.current = true;
    const id = keptContentScreens().bibliotecaItemId;
    const item = id === null ? undefined : items.find((row) => row.id_tbl === id);
    if (item) void open(item);
  }, [items, open]);

  const chooseTab = (key: BibliotecaTab) => {
    if (key === tab) return;
    setTab(key);
    setSelected(null);
    setAttachments([]);
    keepContentScreens({ bibliotecaTab: key, bibliotecaItemId: null });
  };

  const typeSearch = (text: string) => {
    setSearchInput(text);
    searchWait.schedule(() => setSearch(text));
  };

  const shown = useMemo(() => sortItems(filterItems(items, search, unreadOnly), sort), [items, search, unreadOnly, sort]);

  const afterNewNote = async () => {
    await syncBiblioteca();
    await loadTab(tab);
    await useNotifications.getState().refreshBibliotecaUnread();
  };

  const tool = (on: boolean) =>
    `flex h-[28px] min-w-[28px] items-center justify-center rounded-[7px] border-[0.5px] px-[6px] text-[13px] ${on ? 'border-primary bg-primary-dim text-primary' : 'border-border-md bg-transparent text-text-muted'}`;

  return (
    <div data-testid="biblioteca-screen" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
      <div className="flex shrink-0 flex-wrap items-center gap-[8px] border-b-[0.5px] border-border px-[12px] py-[8px]">
        <span className="text-[15px] font-semibold text-text">{t('desktop.nav.biblioteca', 'Biblioteca')}</span>
        <input
          data-testid="biblioteca-search"
          value={searchInput}
          placeholder={t('biblioteca.buscar_placeholder', 'Buscar por título o autor...')}
          onChange={(event) => typeSearch(event.currentTarget.value)}
          className="h-[28px] w-[220px] rounded-[7px] border-[0.5px] border-border-md bg-bg px-[8px] text-[12px] text-text"
        />
        <div className="flex items-center gap-[4px]" role="tablist">
          {bibliotecaTabs.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="tab"
              aria-selected={entry.key === tab}
              data-testid={`tab-${entry.key}`}
              onClick={() => chooseTab(entry.key)}
              className={`${tool(entry.key === tab)} gap-[5px] text-[12px]`}
            >
              {t(`biblioteca.tab_${entry.key}`, entry.label)}
              <Badge count={counts[entry.key]} testId={`tab-badge-${entry.key}`} />
            </button>
          ))}
        </div>
        <div className="ml-auto flex items-center gap-[4px]">
          <button
            type="button"
            data-testid="filter-unread"
            aria-pressed={unreadOnly}
            title={
              unreadOnly
                ? t('biblioteca.toggle_no_leidos_on', 'Mostrar todos')
                : t('biblioteca.toggle_no_leidos_off', 'Mostrar solo no leídos')
            }
            onClick={() => setUnreadOnly((on) => !on)}
            className={tool(unreadOnly)}
          >
            <span
              className="inline-block h-[10px] w-[10px] rounded-full border-[1.5px] border-solid"
              style={unreadOnly ? { background: '#E24B4A', borderColor: '#E24B4A' } : { borderColor: 'currentColor' }}
            />
          </button>
          <button
            type="button"
            data-testid="sort-alpha"
            aria-pressed={sort === 'alpha'}
            title={t('biblioteca.ordenar_alpha', 'Ordenar A→Z')}
            onClick={() => setSort('alpha')}
            className={tool(sort === 'alpha')}
          >
            <i className="ti ti-sort-ascending-letters" aria-hidden="true" />
          </button>
          <button
            type="button"
            data-testid="sort-date"
            aria-pressed={sort === 'date'}
            title={t('biblioteca.ordenar_fecha', 'Ordenar por fecha (más reciente primero)')}
            onClick={() => setSort('date')}
            className={tool(sort === 'date')}
          >
            <i className="ti ti-calendar-down" aria-hidden="true" />
          </button>
          {isAdmin && (
            <button type="button" data-testid="biblioteca-nueva" onClick={() => setNewNote(true)} className={`${tool(false)} gap-[4px] text-[12px]`}>
              <i className="ti ti-plus" aria-hidden="true" />
              {t('biblioteca.nueva', 'Nueva')}
            </button>
          )}
        </div>
      </div>
      <div className="flex min-h-0 flex-1">
        <div className="flex w-[320px] shrink-0 flex-col border-r-[0.5px] border-border">
          {loading ? (
            <div data-testid="biblioteca-loading" className="flex flex-1 items-center justify-center text-text-muted">
              <i className="ti ti-loader-2 animate-spin text-[20px]" aria-hidden="true" />
            </div>
          ) : (
            <BibliotecaList
              items={shown}
              selectedId={selected?.id_tbl ?? null}
              onOpen={(item) => void open(item)}
              onOpenAttachment={(name) => void openApunte(name)}
            />
          )}
        </div>
        <BibliotecaDetail item={selected} attachments={attachments} onOpenAttachment={(name) => void openApunte(name)} />
      </div>
      <NuevaNotaModal isOpen={newNote} esGlosario={false} onClose={() => setNewNote(false)} onSuccess={() => void afterNewNote()} />
    </div>
  );
}
