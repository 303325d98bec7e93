// The progress and the summary of the import a dialog runs.
import { useCallback, useState } from 'react';
import type { ImportProgress, ImportProgressCallback, ImportSummary } from './types';

export function useImportProgress() {
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const reset = useCallback(() => {
    setProgress(null);
    setSummary(null);
  }, []);
  /**
   * Runs the import, showing its progress while `still` holds; answers its summary, or null when
   * the dialog was closed or opened again meanwhile. A failure is thrown.
   */
  const runImport = useCallback(
    async (still: () => boolean, work: (onProgress: ImportProgressCallback) => Promise<ImportSummary>) => {
      setProgress(null);
      const done = await work((p) => {
        if (still()) setProgress(p);
      });
      if (!still()) return null;
      setSummary(done);
      return done;
    },
    [],
  );
  return { progress, summary, reset, runImport };
}
