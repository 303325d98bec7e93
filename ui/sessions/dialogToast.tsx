// The short message of a session dialog: one at a time, shown for 2,500 ms, a new one replacing
// the old. Its timer stops when the dialog goes away.
import { useTimedMessage } from '../shell/useTimedMessage';

export const DIALOG_TOAST_MS = 2500;

export function useDialogToast(): { message: string | null; show: (message: string) => void } {
  return useTimedMessage<string>(DIALOG_TOAST_MS);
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
