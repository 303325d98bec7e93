// The bar under the item list while two or more items are selected: create a new session with
// them, add them to another session (a popover of the loaded sessions), or clear the selection.
import { useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { useKeptInWindow } from '../shell/popupPlacement';
import { useEscapeToClose } from '../shell/escapeKey';
import { usePressOutside } from '../shell/pressOutside';
import type { SessionSummary } from './data';

export interface MultiSelectionBarProps {
  count: number;
  /** The sessions the items may go to: the loaded list without the selected session. */
  targets: readonly SessionSummary[];
  onCreateSession: () => void;
  onAddTo: (session: SessionSummary) => void;
  onClear: () => void;
}

export function MultiSelectionBar({ count, targets, onCreateSession, onAddTo, onClear }: MultiSelectionBarProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const popover = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  usePressOutside(popover, () => setOpen(false), open);
  useEscapeToClose(() => setOpen(false), open);
  useKeptInWindow(list);

  const button =
    'flex h-[26px] items-center gap-[5px] rounded-[6px] border-[0.5px] border-white/50 bg-white/10 px-[10px] text-[12px] text-white';
  return (
    <div
      data-testid="multi-selection-bar"
      className="flex items-center gap-[8px] bg-primary px-[10px] py-[6px] text-[12px] text-white"
    >
      <span className="font-semibold" data-testid="multi-selection-count">
        {t('sessions.multiseleccion.temas_seleccionados', '{{count}} temas seleccionados', { count })}
      </span>
      <div className="flex-1" />
      <button type="button" data-testid="multi-new-session" onClick={onCreateSession} className={button}>
        <i className="ti ti-playlist-add" aria-hidden="true" />
        {t('sessions.multiseleccion.crear_nueva', 'Crear nueva sesión')}
      </button>
      <div ref={popover} className="relative">
        <button type="button" data-testid="multi-add-to" onClick={() => setOpen(!open)} className={button}>
          <i className="ti ti-corner-right-down" aria-hidden="true" />
          {t('sessions.multiseleccion.agregar_a', 'Agregar a sesión...')}
        </button>
        {open && (
          <div
            ref={list}
            role="listbox"
            data-testid="multi-add-to-list"
            className="absolute bottom-[32px] right-0 z-[800] flex max-h-[300px] w-[240px] flex-col overflow-y-auto rounded-[9px] border-[0.5px] border-border-md bg-surface py-[4px] text-text shadow-[0_8px_24px_rgba(0,0,0,0.3)]"
          >
            {targets.length === 0 ? (
              <span className="px-[12px] py-[6px] text-text-hint">{t('common.noResults', 'Sin resultados')}</span>
            ) : (
              targets.map((session) => (
                <button
                  key={session.id}
                  type="button"
                  role="option"
                  aria-selected={false}
                  data-id={session.id}
                  title={session.name ?? ''}
                  onClick={() => {
                    setOpen(false);
                    onAddTo(session);
                  }}
                  className="truncate border-0 bg-transparent px-[12px] py-[6px] text-left hover:bg-border"
                >
                  {session.name ?? ''}
                </button>
              ))
            )}
          </div>
        )}
      </div>
      <button
        type="button"
        title={t('sessions.multiseleccion.limpiar', 'Limpiar selección')}
        aria-label={t('sessions.multiseleccion.limpiar', 'Limpiar selección')}
        data-testid="multi-clear"
        onClick={onClear}
        className="flex h-[26px] w-[26px] items-center justify-center rounded-[6px] border-0 bg-transparent text-white"
      >
        <i className="ti ti-x" aria-hidden="true" />
      </button>
    </div>
  );
}
