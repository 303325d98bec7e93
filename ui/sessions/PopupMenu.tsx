// A small menu opened at the pointer; a mouse press outside it closes it.
import { useRef } from 'react';
import { usePressOutside } from '../shell/pressOutside';

export interface PopupMenuEntry {
  key: string;
  label: string;
  icon: string;
  /** Colour of the icon (and of the label with `danger`). */
  color?: string;
  /** A divider above the entry. */
  divided?: boolean;
  onSelect: () => void;
}

export interface PopupMenuProps {
  x: number;
  y: number;
  entries: readonly PopupMenuEntry[];
  onClose: () => void;
  testId?: string;
}

const MENU_WIDTH = 220;

export function PopupMenu({ x, y, entries, onClose, testId }: PopupMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  usePressOutside(menu, onClose);

  // Kept inside the window: opened near the right edge it opens to the left of the pointer.
  const width = typeof window !== 'undefined' ? window.innerWidth : 0;
  const left = width > 0 && x + MENU_WIDTH > width ? Math.max(0, x - MENU_WIDTH) : x;
  return (
    <div
      ref={menu}
      role="menu"
      data-testid={testId}
      className="fixed z-[900] flex flex-col rounded-[9px] border-[0.5px] border-border-md bg-surface py-[4px] shadow-[0_8px_24px_rgba(0,0,0,0.3)]"
      style={{ left, top: y, width: MENU_WIDTH }}
    >
      {entries.map((entry) => (
        <div key={entry.key}>
          {entry.divided && <div className="my-[4px] border-t-[0.5px] border-border-md" />}
          <button
            type="button"
            role="menuitem"
            data-key={entry.key}
            onClick={() => {
              onClose();
              entry.onSelect();
            }}
            className="flex w-full items-center gap-[8px] border-0 bg-transparent px-[12px] py-[6px] text-left text-[12px] text-text hover:bg-border"
          >
            <i className={`ti ${entry.icon} text-[14px]`} style={{ color: entry.color }} aria-hidden="true" />
            {entry.label}
          </button>
        </div>
      ))}
    </div>
  );
}
