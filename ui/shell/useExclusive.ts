// One operation of a screen at a time: `exclusive` runs the work unless another is running, and
// `busy` is true meanwhile (the screen disables its buttons and keeps its dialogs open).
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';

export function useExclusive(): {
  busy: boolean;
  /** The same flag, read at once (for handlers called before the next render). */
  busyRef: MutableRefObject<boolean>;
  exclusive: (work: () => Promise<void>) => Promise<void>;
} {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const exclusive = useCallback(async (work: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
  }, []);
  return { busy, busyRef, exclusive };
}
