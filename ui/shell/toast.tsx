// The frame's short message: one at a time, "info" or "error", near the bottom of the window.
// A new toast replaces the one shown at once. There is a single hide timer: every toast cancels
// the timer of the one before, so an older timer never hides a newer toast early.
import { create } from 'zustand';

export type ToastType = 'info' | 'error';

export interface ToastMessage {
  message: string;
  type: ToastType;
}

/** How long a toast stays, in milliseconds. */
export const toastDuration = 3000;

interface ToastState {
  toast: ToastMessage | null;
}

export const useToastStore = create<ToastState>()(() => ({ toast: null }));

let hideTimer: ReturnType<typeof setTimeout> | null = null;

function cancelHideTimer(): void {
  if (hideTimer !== null) {
    clearTimeout(hideTimer);
    hideTimer = null;
  }
}

/** Shows a message for 3,000 ms, replacing the toast shown now. */
export function showToast(message: string, type: ToastType = 'info'): void {
  cancelHideTimer();
  useToastStore.setState({ toast: { message, type } });
  hideTimer = setTimeout(() => {
    hideTimer = null;
    useToastStore.setState({ toast: null });
  }, toastDuration);
}

/**
 * Shows a message without a hide timer: it stays until the next toast replaces it (a message
 * for work of unknown length, such as the automatic backup while it runs).
 */
export function showToastUntilNext(message: string, type: ToastType = 'info'): void {
  cancelHideTimer();
  useToastStore.setState({ toast: { message, type } });
}

/** Hides the toast shown now, if any, and cancels its timer. */
export function hideToast(): void {
  cancelHideTimer();
  useToastStore.setState({ toast: null });
}

const toastBackground: Record<ToastType, string> = {
  error: '#b91c1c',
  info: 'rgba(20,20,20,0.92)',
};

/** The toast shown now; mounted once by the application component. */
export function Toast() {
  const toast = useToastStore((state) => state.toast);
  if (toast === null) return null;
  return (
    <div
      role="status"
      aria-live="polite"
      data-toast-type={toast.type}
      className="pointer-events-none fixed bottom-[80px] left-1/2 z-[9999] max-w-[70vw] -translate-x-1/2 rounded-[8px] px-[18px] py-[10px] text-center text-[13px] font-medium text-white shadow-[0_4px_12px_rgba(0,0,0,0.35)]"
      style={{ background: toastBackground[toast.type] }}
    >
      {toast.message}
    </div>
  );
}
