// A screen's own toast, drawn as the frame's: one message at a time, "info" or "error", a new one
// replacing the old and hidden by a single timer after the screen's time. Leaving the screen
// cancels the timer.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ToastMessage, ToastType } from './toast';

export function useScreenToast(durationMs: number): {
  toast: ToastMessage | null;
  show: (message: string, type?: ToastType) => void;
} {
  const [toast, setToast] = useState<ToastMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback(
    (message: string, type: ToastType = 'info') => {
      if (timer.current !== null) clearTimeout(timer.current);
      setToast({ message, type });
      timer.current = setTimeout(() => {
        timer.current = null;
        setToast(null);
      }, durationMs);
    },
    [durationMs],
  );
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  return { toast, show };
}

const background: Record<ToastType, string> = {
  error: '#b91c1c',
  info: 'rgba(20,20,20,0.92)',
};

/** Fixed at the bottom centre of the window, above everything, ignoring the mouse. */
export function ScreenToast({ toast, testId }: { toast: ToastMessage | null; testId: string }) {
  if (toast === null) return null;
  return (
    <div
      role="status"
      data-testid={testId}
      data-toast-type={toast.type}
      className="pointer-events-none fixed bottom-[80px] left-1/2 z-[9999] max-w-[70vw] -translate-x-1/2 rounded-[8px] px-[18px] py-[10px] text-center text-[13px] font-medium text-white shadow-[0_4px_12px_rgba(0,0,0,0.35)]"
      style={{ background: background[toast.type] }}
    >
      {toast.message}
    </div>
  );
}
