// The pick lists of a song form dialog, read when it opens and again one at a time after a
// creation or a rename. Answers that arrive after the dialog closed are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { emptySongFormOptions, optionReaders, type OptionKind, type SongFormOptions } from './songFormOptions';

export function useSongFormOptions() {
  const [options, setOptions] = useState<SongFormOptions>(emptySongFormOptions);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  /** Reads one list again; a failure keeps the list shown (the write before it has succeeded). */
  const reload = useCallback(async (kind: OptionKind) => {
    try {
      const list = await optionReaders[kind]();
      if (live.current) setOptions((current) => ({ ...current, [kind]: list }));
    } catch (error) {
      console.error('[editSong] Error recargando lista:', error);
    }
  }, []);

  return { options, setOptions, reload };
}
