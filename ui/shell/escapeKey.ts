// Escape closes the open dialog or menu on top, as its cancel button would. Each open dialog and
// menu registers how it closes; a press of Escape calls only the one opened last, which is the one
// drawn on top (a list or a menu opened over a dialog, a dialog opened from another), so the one
// beneath stays open until the next press. Layers are not compared: a dialog opened from another
// is drawn inside the first one's overlay, whatever its own layer number says.
// A field that answers Escape itself (a name being edited in a list) prevents the key's default,
// and then nothing else closes. While a text composition runs, Escape belongs to it.
import { useEffect, useRef } from 'react';

const open: Array<() => void> = [];

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  const top = open[open.length - 1];
  if (!top) return;
  event.preventDefault();
  top();
}

function register(close: () => void): () => void {
  if (open.length === 0) document.addEventListener('keydown', onKeyDown);
  open.push(close);
  return () => {
    const at = open.lastIndexOf(close);
    if (at >= 0) open.splice(at, 1);
    if (open.length === 0) document.removeEventListener('keydown', onKeyDown);
  };
}

/**
 * While `active` (from the moment it turns on), a press of Escape calls `close` (the latest one
 * given) when this dialog or menu is the last one opened of those still open.
 */
export function useEscapeToClose(close: () => void, active = true): void {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!active) return;
    return register(() => latest.current());
  }, [active]);
}
