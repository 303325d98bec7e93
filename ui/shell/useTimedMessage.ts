// A short message that hides itself: one at a time, shown for a fixed time, a new one replacing
// the shown one and starting the time again. The one timer stops when the component goes away.
// The screens' toasts and the dialogs' messages are made with it.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useTimedMessage<T>(durationMs: number): { message: T | null; show: (message: T) => void } {
  const [message, setMessage] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback(
    (next: T) => {
      if (timer.current !== null) clearTimeout(timer.current);
      setMessage(() => next);
      timer.current = setTimeout(() => {
        timer.current = null;
        setMessage(null);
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
  return { message, show };
}
