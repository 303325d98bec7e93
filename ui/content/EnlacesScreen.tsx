// The links screen: the topics on the left, the opened topic with its links on the right. A topic
// is marked read as it opens (the sidebar badge falls with it); a link opens in the system's
// browser through the opener, which accepts only web and mail addresses. The opened topic is
// remembered for the rest of the run.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { message } from '../platform/dialog';
import { openUrl } from '../platform/opener';
import { UnreadDot } from './BibliotecaList';
import { getLinksDeTopico, getTopicos, markTopicoRead, type Topico, type TopicoLink } from './enlacesQueries';
import { keepContentScreens, keptContentScreens } from './contentScreenState';
import { useNotifications } from './notificationsStore';

const TAG = '[EnlacesScreen]';

export function EnlacesScreen() {
  const { t } = useTranslation();
  const isAdmin = useNotifications((s) => s.isAdmin);
  const [topics, setTopics] = useState<Topico[]>([]);
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState<Topico | null>(null);
  const [links, setLinks] = useState<TopicoLink[]>([]);
  const live = useRef(true);
  const opening = useRef(0);

  const open = useCallback(async (topic: Topico) => {
    const ticket = ++opening.current;
    setSelected(topic);
    setLinks([]);
    keepContentScreens({ enlacesTopicId: topic.id });
    getLinksDeTopico(topic.id)
      .then((found) => {
        if (live.current && ticket === opening.current) setLinks(found);
      })
      .catch(() => undefined);
    if (Number(topic.leido) !== 0) return;
    try {
      await markTopicoRead(topic.id);
      const read = { ...topic, leido: 1 };
      if (live.current) {
        setTopics((list) => list.map((row) => (row.id === topic.id ? read : row)));
        setSelected((current) => (current?.id === topic.id ? read : current));
      }
      useNotifications.getState().decrementEnlaces();
    } catch (error) {
      console.error(`${TAG} Error marcando como leído:`, error);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void (async () => {
      let list: Topico[] = [];
      try {
        list = await getTopicos();
      } catch (error) {
        console.error(`${TAG} Error cargando tópicos:`, error);
      }
      if (!live.current) return;
      setTopics(list);
      setLoading(false);
      // Back on the screen: the remembered topic opens again when the list holds it.
      const id = keptContentScreens().enlacesTopicId;
      const topic = id === null ? undefined : list.find((row) => row.id === id);
      if (topic) void open(topic);
    })();
    return () => {
      live.current = false;
    };
  }, [open]);

  const openLink = async (address: string) => {
    try {
      await openUrl(address);
    } catch (error) {
      console.error(`${TAG} Error abriendo link:`, error);
    }
  };

  return (
    <div data-testid="enlaces-screen" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
      <div className="flex shrink-0 items-center gap-[8px] border-b-[0.5px] border-border px-[12px] py-[8px]">
        <span className="text-[15px] font-semibold text-text">{t('desktop.nav.enlaces', 'Enlaces')}</span>
        {isAdmin && (
          <button
            type="button"
            data-testid="enlaces-nueva"
            onClick={() => void message(t('biblioteca.proximamente', 'Próximamente')).catch(() => undefined)}
            className="ml-auto flex h-[28px] items-center gap-[4px] rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[8px] text-[12px] text-text-muted"
          >
            <i className="ti ti-plus" aria-hidden="true" />
            {t('biblioteca.nueva', 'Nueva')}
          </button>
        )}
      </div>
      <div className="flex min-h-0 flex-1">
        <div data-testid="topic-list" className="flex w-[320px] shrink-0 flex-col overflow-y-auto border-r-[0.5px] border-border">
          {loading ? (
            <div className="flex flex-1 items-center justify-center text-text-muted">
              <i className="ti ti-loader-2 animate-spin text-[20px]" aria-hidden="true" />
            </div>
          ) : topics.length === 0 ? (
            <div className="py-[20px] text-center text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</div>
          ) : (
            topics.map((topic) => {
              const isSelected = topic.id === selected?.id;
              return (
                <div
                  key={topic.id}
                  data-testid="topic-row"
                  data-id={topic.id}
                  data-selected={isSelected || undefined}
                  onClick={() => void open(topic)}
                  className={`flex min-h-[48px] cursor-default items-center gap-[8px] border-b-[0.5px] border-border px-[10px] py-[6px] ${isSelected ? 'border-l-2 border-l-primary bg-primary-dim' : 'hover:bg-border'}`}
                >
                  <div className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate text-[13px] text-text">{topic.titulo || t('biblioteca.sin_titulo', '(sin título)')}</span>
                    {topic.autor && <span className="truncate text-[11px] text-text-muted">{topic.autor}</span>}
                  </div>
                  {Number(topic.leido) === 0 && <UnreadDot />}
                </div>
              );
            })
          )}
        </div>
        <div data-testid="topic-detail" className="flex min-h-0 flex-1 flex-col gap-[8px] overflow-y-auto p-[16px]">
          {!selected ? (
            <div className="flex flex-1 items-center justify-center text-[12px] text-text-hint">{t('biblioteca.seleccionar_topico', 'Seleccioná un tópico')}</div>
          ) : (
            <>
              <div data-testid="topic-titulo" className="text-[16px] font-semibold text-text">
                {selected.titulo || t('biblioteca.sin_titulo', '(sin título)')}
              </div>
              {selected.autor && <div className="text-[12px] text-text-muted">{selected.autor}</div>}
              <div className="whitespace-pre-wrap text-[13px] text-text select-text">{selected.descripcion ?? ''}</div>
              {links.length === 0 ? (
                <div className="text-[12px] text-text-hint">{t('biblioteca.topico_sin_links', 'Este tópico no tiene links')}</div>
              ) : (
                <div className="flex flex-col gap-[6px]">
                  {links.map((link) => (
                    <button
                      key={link.id_tbl}
                      type="button"
                      data-testid="topic-link"
                      onClick={() => void openLink(link.link ?? '')}
                      className="flex flex-col items-start gap-[2px] rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[10px] py-[6px] text-left text-text"
                    >
                      <span className="text-[13px]">{link.titulo || link.link}</span>
                      {link.descripcion && <span className="text-[11px] text-text-muted">{link.descripcion}</span>}
                    </button>
                  ))}
                </div>
              )}
            </>
          )}
        </div>
      </div>
    </div>
  );
}
