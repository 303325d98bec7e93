// The session list of the left column: only the visible rows (and a few beyond) are drawn.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useRef, type MouseEvent } from 'react';
import { useTranslation } from '../i18n';
import { titleWhenCut } from '../shell/titleWhenCut';
import type { SessionSummary } from './data';
import { formatSessionDate, isReceivedSession } from './sessionView';

export interface SessionListProps {
  sessions: readonly SessionSummary[];
  selectedId: number | null;
  loading: boolean;
  trashView: boolean;
  rowHeight: number;
  fontSize: number;
  ownNumber: number;
  importedMissing: Readonly<Record<number, number>>;
  initialScroll: number;
  onScroll: (top: number) => void;
  onSelect: (session: SessionSummary) => void;
  onMenu: (session: SessionSummary, event: MouseEvent) => void;
}

const GRID = '32px 1fr 52px 22px';

export function SessionList({
  sessions,
  selectedId,
  loading,
  trashView,
  rowHeight,
  fontSize,
  ownNumber,
  importedMissing,
  initialScroll,
  onScroll,
  onSelect,
  onMenu,
}: SessionListProps) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: sessions.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    overscan: 8,
    initialOffset: initialScroll,
  });
  // Back on the screen, the list starts where the user left it.
  const startAt = useRef(initialScroll);
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = startAt.current;
  }, []);

  let body;
  if (loading) {
    body = (
      <div className="flex justify-center py-[20px] text-text-muted" data-testid="session-list-loading">
        <i className="ti ti-loader animate-spin text-[18px]" aria-hidden="true" />
      </div>
    );
  } else if (sessions.length === 0) {
    body = (
      <div className="py-[20px] text-center text-[12px] text-text-hint">
        {trashView ? t('sessions.papelera_vacia', 'Papelera vacía') : t('common.noResults', 'Sin resultados')}
      </div>
    );
  } else {
    body = (
      <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
        {virtualizer.getVirtualItems().map((row) => {
          const session = sessions[row.index];
          const selected = session.id === selectedId;
          const received = isReceivedSession(session, ownNumber);
          const imported = session.es_itunes === 1;
          const missing = importedMissing[session.id] ?? 0;
          return (
            <div
              key={session.id}
              data-testid="session-row"
              data-id={session.id}
              data-selected={selected || undefined}
              onClick={() => onSelect(session)}
              className={`absolute left-0 top-0 grid w-full cursor-default items-center gap-x-[6px] border-b-[0.5px] border-border px-[6px] ${selected ? 'border-l-2 border-l-primary bg-primary-dim' : 'hover:bg-border'}`}
              style={{ height: rowHeight, transform: `translateY(${row.start}px)`, gridTemplateColumns: GRID, fontSize }}
            >
              <span className="relative flex h-[26px] w-[26px] items-center justify-center rounded-full border-[0.5px] border-border-md text-[11px] text-text-muted">
                {session.cantidad_ejercicios > 0 ? session.cantidad_ejercicios : ''}
                {received && (
                  <i
                    className="ti ti-cloud absolute -right-[4px] -top-[4px] text-[12px]"
                    title={t('sessions.sesion_recibida', 'Sesión recibida')}
                    data-testid="session-received"
                    data-viewed={session.vista_local !== 0 || undefined}
                    style={{ color: session.vista_local === 0 ? '#E24B4A' : '#185FA5' }}
                  />
                )}
                {imported && missing > 0 && (
                  <span
                    data-testid="session-missing-count"
                    title={t('sessions.faltantes_tooltip', '{{n}} temas sin archivo', { n: missing })}
                    className="absolute -bottom-[4px] -right-[6px] rounded-[6px] px-[3px] text-[9px] font-bold text-white"
                    style={{ background: '#E24B4A' }}
                  >
                    {missing}
                  </span>
                )}
              </span>
              <span className="flex min-w-0 items-center gap-[4px] text-text">
                {imported && <i className="ti ti-file-import text-[12px] text-text-muted" aria-hidden="true" />}
                <span
                  className="truncate"
                  data-testid="session-name"
                  onMouseEnter={(event) => titleWhenCut(event, session.name ?? '')}
                >
                  {session.name}
                </span>
              </span>
              <span className="text-[11px] tabular-nums text-text-muted">{formatSessionDate(session.date)}</span>
              <button
                type="button"
                title={t('sessions.opciones', 'Opciones')}
                data-testid="session-menu"
                onClick={(event) => {
                  event.stopPropagation();
                  onMenu(session, event);
                }}
                className="flex h-[20px] w-[20px] items-center justify-center rounded-[5px] border-0 bg-transparent p-0 text-text-muted hover:bg-border"
              >
                <i className="ti ti-dots-vertical" aria-hidden="true" />
              </button>
            </div>
          );
        })}
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div
        className="grid border-b-[0.5px] border-border-md px-[6px] py-[5px] text-[10px] font-semibold uppercase tracking-[0.05em] text-text-muted"
        style={{ gridTemplateColumns: GRID }}
      >
        <span />
        <span>{t('sessions.col_sesion', 'Sesión')}</span>
        <span>{t('sessions.col_fecha', 'Fecha')}</span>
        <span />
      </div>
      <div
        ref={scroller}
        data-testid="session-list"
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(event) => onScroll(event.currentTarget.scrollTop)}
      >
        {body}
      </div>
    </div>
  );
}
