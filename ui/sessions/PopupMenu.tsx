// A small menu opened at the pointer; a mouse press outside it closes it. An entry may open a
// submenu of its own, drawn to the left of the menu (the menus open near the right edge of the
// item list); choosing in it closes both.
import { useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { usePressOutside } from '../shell/pressOutside';

export interface PopupSubmenuEntry {
  key: string;
  label: string;
  onSelect: () => void;
}

export interface PopupMenuEntry {
  key: string;
  label: string;
  icon: string;
  /** Colour of the icon (and of the label with `danger`). */
  color?: string;
  /** The label in the icon's colour too. */
  danger?: boolean;
  /** A divider above the entry. */
  divided?: boolean;
  /** Entries of a submenu that a click on this entry opens or closes ("Sin resultados" when empty). */
  submenu?: readonly PopupSubmenuEntry[];
  onSelect?: () => void;
}

export interface PopupMenuProps {
  x: number;
  y: number;
  entries: readonly PopupMenuEntry[];
  onClose: () => void;
  testId?: string;
}

const MENU_WIDTH = 220;
const entryClass =
  'flex w-full items-center gap-[8px] border-0 bg-transparent px-[12px] py-[6px] text-left text-[12px] text-text hover:bg-border';
const boxClass =
  'flex flex-col rounded-[9px] border-[0.5px] border-border-md bg-surface py-[4px] shadow-[0_8px_24px_rgba(0,0,0,0.3)]';

export function PopupMenu({ x, y, entries, onClose, testId }: PopupMenuProps) {
  const { t } = useTranslation();
  const menu = useRef<HTMLDivElement>(null);
  const [openSubmenu, setOpenSubmenu] = useState<string | null>(null);
  usePressOutside(menu, onClose);

  // Kept inside the window: opened near the right edge it opens to the left of the pointer.
  const width = typeof window !== 'undefined' ? window.innerWidth : 0;
  const left = width > 0 && x + MENU_WIDTH > width ? Math.max(0, x - MENU_WIDTH) : x;
  return (
    <div
      ref={menu}
      role="menu"
      data-testid={testId}
      className={`fixed z-[900] ${boxClass}`}
      style={{ left, top: y, width: MENU_WIDTH }}
    >
      {entries.map((entry) => (
        <div key={entry.key} className="relative">
          {entry.divided && <div className="my-[4px] border-t-[0.5px] border-border-md" />}
          <button
            type="button"
            role="menuitem"
            data-key={entry.key}
            aria-haspopup={entry.submenu ? 'menu' : undefined}
            aria-expanded={entry.submenu ? openSubmenu === entry.key : undefined}
            onClick={() => {
              if (entry.submenu) {
                setOpenSubmenu(openSubmenu === entry.key ? null : entry.key);
                return;
              }
              onClose();
              entry.onSelect?.();
            }}
            className={entryClass}
            style={entry.danger ? { color: entry.color } : undefined}
          >
            <i className={`ti ${entry.icon} text-[14px]`} style={{ color: entry.color }} aria-hidden="true" />
            <span className="min-w-0 flex-1 truncate">{entry.label}</span>
            {entry.submenu && <i className="ti ti-chevron-left text-[12px] text-text-muted" aria-hidden="true" />}
          </button>
          {entry.submenu && openSubmenu === entry.key && (
            <div
              role="menu"
              data-testid={testId ? `${testId}-submenu` : undefined}
              className={`absolute top-0 max-h-[300px] overflow-y-auto ${boxClass}`}
              style={{ right: '100%', width: MENU_WIDTH, marginRight: 4 }}
            >
              {entry.submenu.length === 0 ? (
                <span className="px-[12px] py-[6px] text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</span>
              ) : (
                entry.submenu.map((choice) => (
                  <button
                    key={choice.key}
                    type="button"
                    role="menuitem"
                    data-key={choice.key}
                    onClick={() => {
                      onClose();
                      choice.onSelect();
                    }}
                    className={entryClass}
                  >
                    <span className="min-w-0 flex-1 truncate">{choice.label}</span>
                  </button>
                ))
              )}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
