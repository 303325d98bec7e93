// The library's virtualised list: one 56 px row per item with its title, author and date, a red
// dot while unread, and for a file item with an attachment a button that opens it.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef } from 'react';
import { useTranslation } from '../i18n';
import type { BibliotecaItem } from './bibliotecaQueries';
import { itemDate } from './bibliotecaView';

const ROW_HEIGHT = 56;
export const UNREAD_RED = '#E24B4A';

export function UnreadDot() {
  const { t } = useTranslation();
  return (
    <span
      role="img"
      aria-label={t('biblioteca.sin_leer', 'Sin leer')}
      data-testid="unread-dot"
      className="inline-block h-[8px] w-[8px] shrink-0 rounded-full"
      style={{ background: UNREAD_RED }}
    />
  );
}

export interface BibliotecaListProps {
  items: readonly BibliotecaItem[];
  selectedId: number | null;
  onOpen: (item: BibliotecaItem) => void;
  onOpenAttachment: (name: string) => void;
}

export function BibliotecaList({ items, selectedId, onOpen, onOpenAttachment }: BibliotecaListProps) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
  });

  return (
    <div ref={scroller} data-testid="biblioteca-list" className="min-h-0 flex-1 overflow-y-auto">
      {items.length === 0 ? (
        <div className="py-[20px] text-center text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</div>
      ) : (
        <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
          {virtualizer.getVirtualItems().map((row) => {
            const item = items[row.index];
            const selected = item.id_tbl === selectedId;
            const date = itemDate(item);
            return (
              <div
                key={item.id_tbl}
                data-testid="biblioteca-row"
                data-id={item.id_tbl}
                data-selected={selected || undefined}
                onClick={() => onOpen(item)}
                className={`absolute left-0 top-0 flex w-full cursor-default items-center gap-[8px] border-b-[0.5px] border-border px-[10px] ${selected ? 'border-l-2 border-l-primary bg-primary-dim' : 'hover:bg-border'}`}
                style={{ height: ROW_HEIGHT, transform: `translateY(${row.start}px)` }}
              >
                <div className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate text-[13px] text-text">{item.titulo || t('biblioteca.sin_titulo', '(sin título)')}</span>
                  <span className="truncate text-[11px] text-text-muted">
                    {item.autor || '—'}
                    {date && ` · ${date}`}
                  </span>
                </div>
                {Number(item.leido) === 0 && <UnreadDot />}
                {Number(item.glosario) === 2 && item.archivo_nombre && (
                  <button
                    type="button"
                    title={t('biblioteca.abrir_adjunto', 'Abrir adjunto')}
                    data-testid="row-attachment"
                    onClick={(event) => {
                      event.stopPropagation();
                      onOpenAttachment(item.archivo_nombre!);
                    }}
                    className="flex h-[24px] w-[24px] items-center justify-center rounded-[5px] border-0 bg-transparent text-text-muted hover:bg-border"
                  >
                    <i className="ti ti-paperclip" aria-hidden="true" />
                  </button>
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
