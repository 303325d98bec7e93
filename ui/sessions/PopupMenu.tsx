// A small menu opened at the pointer; a mouse press outside it, or Escape, closes it. An entry may open a
// submenu of its own, drawn to the left of the menu (the menus open near the right edge of the
// item list), or to its right when the left has no room; choosing in it closes both. The menu is
// as wide as its longest entry and stays inside the window.
import { type RefObject, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { useEscapeToClose } from '../shell/escapeKey';
import { popupMaxWidth, useKeptInWindow, WINDOW_MARGIN } from '../shell/popupPlacement';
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

const MENU_MIN_WIDTH = 220;
/** The submenu lists session names (data of any length): wider ones are cut with an ellipsis. */
const SUBMENU_MAX_WIDTH = 320;
const SUBMENU_GAP = 4;
const entryClass =
  'flex w-full items-center gap-[8px] border-0 bg-transparent px-[12px] py-[6px] text-left text-[12px] whitespace-nowrap text-text hover:bg-border';
const boxClass =
  'flex flex-col rounded-[9px] border-[0.5px] border-border-md bg-surface py-[4px] shadow-[0_8px_24px_rgba(0,0,0,0.3)]';

export function PopupMenu({ x, y, entries, onClose, testId }: PopupMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [openSubmenu, setOpenSubmenu] = useState<string | null>(null);
  usePressOutside(menu, onClose);
  useEscapeToClose(onClose);
  useKeptInWindow(menu);

  return (
    <div
      ref={menu}
      role="menu"
      data-testid={testId}
      className={`fixed z-[900] w-max ${boxClass}`}
      style={{ left: x, top: y, minWidth: MENU_MIN_WIDTH, maxWidth: popupMaxWidth }}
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
            <Submenu choices={entry.submenu} menu={menu} onClose={onClose} testId={testId ? `${testId}-submenu` : undefined} />
          )}
        </div>
      ))}
    </div>
  );
}

/**
 * A submenu beside its entry: to the left of the menu, or to its right when the left has no room
 * for it; then kept inside the window like the menu.
 */
function Submenu({
  choices,
  menu,
  onClose,
  testId,
}: {
  choices: readonly PopupSubmenuEntry[];
  menu: RefObject<HTMLDivElement | null>;
  onClose: () => void;
  testId?: string;
}) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  // Which side: decided before the shift into the window (this effect runs first).
  useLayoutEffect(() => {
    const element = box.current;
    const owner = menu.current;
    if (!element || !owner) return;
    const menuRect = owner.getBoundingClientRect();
    const roomLeft = menuRect.left - SUBMENU_GAP - WINDOW_MARGIN;
    const roomRight = window.innerWidth - WINDOW_MARGIN - menuRect.right - SUBMENU_GAP;
    const toRight = element.offsetWidth > roomLeft && roomRight > roomLeft;
    element.style.right = toRight ? '' : `calc(100% + ${SUBMENU_GAP}px)`;
    element.style.left = toRight ? `calc(100% + ${SUBMENU_GAP}px)` : '';
  });
  useKeptInWindow(box);
  return (
    <div
      ref={box}
      role="menu"
      data-testid={testId}
      className={`absolute top-0 max-h-[300px] w-max overflow-y-auto ${boxClass}`}
      style={{ right: `calc(100% + ${SUBMENU_GAP}px)`, minWidth: MENU_MIN_WIDTH, maxWidth: `min(${SUBMENU_MAX_WIDTH}px, ${popupMaxWidth})` }}
    >
      {choices.length === 0 ? (
        <span className="px-[12px] py-[6px] text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</span>
      ) : (
        choices.map((choice) => (
          <button
            key={choice.key}
            type="button"
            role="menuitem"
            data-key={choice.key}
            title={choice.label}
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
  );
}
