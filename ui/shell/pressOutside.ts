// Menus, dropdowns and popovers close when the mouse is pressed anywhere outside them.
import { useEffect, type RefObject } from 'react';

/** While `active`, calls `onPress` for every mouse press outside the element of `box`. */
export function usePressOutside(box: RefObject<HTMLElement | null>, active: boolean, onPress: () => void): void {
  useEffect(() => {
    if (!active) return;
    const press = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) onPress();
    };
    document.addEventListener('mousedown', press);
    return () => document.removeEventListener('mousedown', press);
  }, [box, active, onPress]);
}
