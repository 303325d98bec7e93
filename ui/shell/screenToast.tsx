// A screen's own toast, drawn as the frame's: one message at a time, "info" or "error", a new one
// replacing the old and hidden after the screen's time. Leaving the screen cancels the timer.
import { useCallback } from 'react';
import type { ToastMessage, ToastType } from './toast';
import { useTimedMessage } from './useTimedMessage';

export function useScreenToast(durationMs: number): {
  toast: ToastMessage | null;
  show: (message: string, type?: ToastType) => void;
} {
  const { message: toast, show: showMessage } = useTimedMessage<ToastMessage>(durationMs);
  const show = useCallback((message: string, type: ToastType = 'info') => showMessage({ message, type }), [showMessage]);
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
