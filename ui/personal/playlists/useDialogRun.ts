// The openings of a dialog: each opening starts at the first step, and the answers of work begun
// during an earlier opening are dropped.
import { useCallback, useEffect, useRef } from 'react';

export function useDialogRun(isOpen: boolean, reset: () => void) {
  const opening = useRef(0);
  const resetRef = useRef(reset);
  resetRef.current = reset;
  useEffect(() => {
    opening.current += 1;
    resetRef.current();
  }, [isOpen]);
  /** Ends the current opening (answers still on their way are dropped) and resets the dialog. */
  const finish = useCallback(() => {
    opening.current += 1;
    resetRef.current();
  }, []);
  /** A check, taken now, of whether the dialog is still in this same opening. */
  const current = useCallback(() => {
    const mine = opening.current;
    return () => mine === opening.current;
  }, []);
  return { finish, current };
}
