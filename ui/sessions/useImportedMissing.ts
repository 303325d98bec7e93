// The missing-file counts of the imported sessions, shown as badges in the session list while
// the type filter shows imported sessions: counted one session at a time, each once until an
// import clears the counts; a change of filter or list stops the pass after the current session.
import { useEffect } from 'react';
import { getPersonalSessionItems, type SessionSummary } from './data';
import { useKeptSessions } from './keptState';
import { countMissingPersonalFiles } from './missingItems';
import type { SessionTypeFilter } from './sessionView';

const kept = useKeptSessions;

export function useImportedMissing(typeFilter: SessionTypeFilter, sessions: readonly SessionSummary[] | null): void {
  useEffect(() => {
    if (typeFilter === 'creadas' || sessions === null) return;
    let stopped = false;
    void (async () => {
      for (const session of sessions) {
        if (stopped) return;
        if (session.es_itunes !== 1 || kept.getState().importedMissing[session.id] !== undefined) continue;
        let count = 0;
        try {
          count = await countMissingPersonalFiles(await getPersonalSessionItems(session.id));
        } catch {
          count = 0;
        }
        kept.setState((s) => ({ importedMissing: { ...s.importedMissing, [session.id]: count } }));
      }
    })();
    return () => {
      stopped = true;
    };
  }, [typeFilter, sessions]);
}
