// The short message of a session dialog: one at a time, shown for 2,500 ms, a new one replacing
// the old. Its timer stops when the dialog goes away.
import { useCallback, useEffect, useRef, useState } from 'react';

export const DIALOG_TOAST_MS = 2500;

export function useDialogToast(): { message: string | null; show: (message: string) => void } {
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((text: string) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setMessage(text);
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, DIALOG_TOAST_MS);
  }, []);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  return { message, show };
}

export interface DialogToastProps {
  message: string | null;
  /** Pixels above the bottom of the window, or of the card with `inCard`. */
  bottom: number;
  inCard?: boolean;
}

/** The dark message: the text colour as background and the page colour as text. */
export function DialogToast({ message, bottom, inCard }: DialogToastProps) {
  if (message === null) return null;
  return (
    <div
      role="status"
      data-testid="dialog-toast"
      className={`pointer-events-none ${inCard ? 'absolute' : 'fixed'} left-1/2 z-[2000] max-w-[80%] -translate-x-1/2 rounded-[8px] px-[14px] py-[8px] text-center text-[12px]`}
      style={{ bottom, background: 'var(--color-text)', color: 'var(--color-bg)' }}
    >
      {message}
    </div>
  );
}
