// Popup menus and drop-down lists stay inside the window. A popup is first laid out where its
// owner puts it (at the pointer, under its button); then, before it is painted, it is measured and
// moved left or up by what it would stand out past the window's right or bottom edge (and right or
// down past the left or top edge), keeping a small margin. The menus size themselves to their
// longest entry, capped at the window's width less the margins (`popupMaxWidth`).
import { type RefObject, useLayoutEffect } from 'react';

/** The space kept between a popup and the window's edges, in px. */
export const WINDOW_MARGIN = 4;

/** The widest a popup may be: the window less the margins on both sides (a CSS length). */
export const popupMaxWidth = `calc(100vw - ${2 * WINDOW_MARGIN}px)`;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where a box of the given place and size stands once kept inside a window of `viewWidth` by
 * `viewHeight`: moved left or up where it would leave the window at the right or bottom, and
 * right or down where it would leave it at the left or top. A box larger than the window keeps to
 * its left or top margin.
 */
export function keptInWindow(box: Box, viewWidth: number, viewHeight: number, margin = WINDOW_MARGIN): { left: number; top: number } {
  const along = (start: number, size: number, view: number) => Math.max(margin, Math.min(start, view - margin - size));
  return { left: along(box.left, box.width, viewWidth), top: along(box.top, box.height, viewHeight) };
}

/**
 * Moves the element of `ref` inside the window after every render and whenever the window's size
 * changes, by a translation laid over where its own styles put it. The element must carry no
 * transform of its own.
 */
export function useKeptInWindow(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const place = () => {
      element.style.transform = '';
      const rect = element.getBoundingClientRect();
      const { left, top } = keptInWindow(rect, window.innerWidth, window.innerHeight);
      const dx = left - rect.left;
      const dy = top - rect.top;
      element.style.transform = dx === 0 && dy === 0 ? '' : `translate(${dx}px, ${dy}px)`;
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  });
}
