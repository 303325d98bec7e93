// The options menu of a music row, opened at the click point over a full-window layer whose click
// closes it. Each entry closes the menu and acts on the row. The menu is as wide as its longest
// entry and stays inside the window, moved left or up where it would leave it. Escape closes it.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeToClose } from '../shell/escapeKey';
import { popupMaxWidth, useKeptInWindow } from '../shell/popupPlacement';
import type { MusicItem } from './types';

const DELETE_COLOR = '#e24b4a';

export type MusicMenuAction =
  | 'editSong'
  | 'exerciseInfo'
  | 'addToSession'
  | 'sendMail'
  | 'filterByPerformer'
  | 'promote'
  | 'deleteSong';

interface Entry {
  action: MusicMenuAction;
  icon: string;
  label: string;
  divider?: boolean;
  danger?: boolean;
}

export interface MusicContextMenuProps {
  row: MusicItem;
  x: number;
  y: number;
  onAction: (action: MusicMenuAction, row: MusicItem) => void;
  onClose: () => void;
}

export function MusicContextMenu({ row, x, y, onAction, onClose }: MusicContextMenuProps) {
  const { t } = useTranslation();
  const menu = useRef<HTMLDivElement>(null);
  useKeptInWindow(menu);
  useEscapeToClose(onClose);
  const personal = row.source === 'personal';
  const performer = row.interprete ? row.interprete : t('music.sin_interprete', 'Sin intérprete');

  const entries: Entry[] = [];
  if (!personal) {
    entries.push({ action: 'editSong', icon: 'ti-edit', label: t('editSong.titulo', 'Editar Canción') });
    entries.push({ action: 'exerciseInfo', icon: 'ti-info-circle', label: t('sessions.menu_info', 'Info del ejercicio') });
  }
  entries.push({ action: 'addToSession', icon: 'ti-folder-plus', label: t('music.agregar_a_sesion', 'Agregar a sesión') });
  entries.push({ action: 'sendMail', icon: 'ti-share', label: t('music.enviar_menu_opcion', 'Enviar música') });
  entries.push({
    action: 'filterByPerformer',
    icon: 'ti-search',
    label: `${t('music.filtro_por', 'Filtro por')} ${performer}`,
  });
  if (personal) {
    entries.push({ action: 'promote', icon: 'ti-library', label: t('promote.titulo', 'Pasar a Colecciones'), divider: true });
  } else {
    entries.push({
      action: 'deleteSong',
      icon: 'ti-trash',
      label: t('music.eliminar_cancion', 'Eliminar canción'),
      divider: true,
      danger: true,
    });
  }

  return (
    <div data-testid="music-menu-layer" className="fixed inset-0 z-[1000]" onClick={onClose} onContextMenu={(e) => e.preventDefault()}>
      <div
        ref={menu}
        role="menu"
        data-testid="music-menu"
        className="fixed w-max min-w-[180px] rounded-[8px] border-[0.5px] border-solid border-border-md bg-surface py-[4px] shadow-[0_6px_20px_rgba(0,0,0,0.3)]"
        style={{ left: x, top: y, maxWidth: popupMaxWidth }}
        onClick={(event) => event.stopPropagation()}
      >
        {entries.map((entry) => (
          <div key={entry.action}>
            {entry.divider && <div className="my-[4px] h-[0.5px] bg-border-md" />}
            <button
              type="button"
              role="menuitem"
              data-testid={`menu-${entry.action}`}
              onClick={() => {
                onClose();
                onAction(entry.action, row);
              }}
              className="flex w-full items-center gap-[8px] border-0 bg-transparent px-[12px] py-[6px] text-left text-[12px] whitespace-nowrap text-text hover:bg-border"
              style={entry.danger ? { color: DELETE_COLOR } : undefined}
            >
              <i className={`ti ${entry.icon} text-[14px] leading-none`} aria-hidden="true" />
              <span className="min-w-0 flex-1 truncate">{entry.label}</span>
            </button>
          </div>
        ))}
      </div>
    </div>
  );
}
