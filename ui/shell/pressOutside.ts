// Closes a menu or a list of choices when the mouse is pressed anywhere outside it.
import { useEffect, useRef, type RefObject } from 'react';

/**
 * While `active`, a mouse press outside the element of `box` calls `onOutside` (the latest one
 * given). A press inside, or one while nothing is mounted there, does nothing.
 */
export function usePressOutside(box: RefObject<HTMLElement | null>, onOutside: () => void, active = true): void {
  const latest = useRef(onOutside);
  useEffect(() => {
    latest.current = onOutside;
  });
  useEffect(() => {
    if (!active) return;
    const press = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) latest.current();
    };
    document.addEventListener('mousedown', press);
    return () => document.removeEventListener('mousedown', press);
  }, [active, box]);
}
