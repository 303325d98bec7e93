// The flow of the import of the older product's database: the file dialog, the confirmation, the
// progress and its outcome, then the refresh of the notification counters.
import { useEffect, useState } from 'react';
import { runDatabaseReplacement } from '../../db/replacement';
import { translate } from '../../i18n/translate';
import { useNotifications } from '../../content/notificationsStore';
import { open as openDialog } from '../../platform/dialog';
import { showToast } from '../../shell/toast';
import { importKireldaDB, legacyImportTables } from './importKireldaDB';
import { LegacyImportConfirm } from './LegacyImportConfirm';
import { LegacyImportProgress, type LegacyImportPhase } from './LegacyImportProgress';

interface ProgressState {
  open: boolean;
  phase: LegacyImportPhase;
  current: number;
  total: number;
  tableName: string;
  importedCount: number;
  errorCount: number;
}

const closed: ProgressState = {
  open: false,
  phase: 'progress',
  current: 0,
  total: legacyImportTables.length,
  tableName: '',
  importedCount: 0,
  errorCount: 0,
};

export interface LegacyImportFlowProps {
  /** Set to true to start the flow; `onDone` follows once its dialogs are all closed. */
  start: boolean;
  onDone: () => void;
}

export function LegacyImportFlow({ start, onDone }: LegacyImportFlowProps) {
  const [file, setFile] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ProgressState>(closed);

  useEffect(() => {
    if (!start) return;
    let live = true;
    (async () => {
      let chosen: string | null = null;
      try {
        chosen = await openDialog({
          title: translate('desktop.settings.legacy.pick_title', 'Seleccionar base de datos Kirelda Música'),
          filters: [{ name: 'SQLite', extensions: ['db'] }],
        });
      } catch (e) {
        console.error('[SettingsScreen] diálogo de importación falló:', e);
        showToast(translate('desktop.settings.legacy.pick_error', 'No se pudo elegir el archivo'), 'error');
      }
      if (!live) return;
      if (chosen) setFile(chosen);
      else onDone();
    })();
    return () => {
      live = false;
    };
    // The flow starts once per press of the button.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [start]);

  const cancel = () => {
    setFile(null);
    onDone();
  };

  const confirm = async () => {
    if (!file) return;
    setBusy(true);
    setProgress({ ...closed, open: true });
    try {
      // Not while the catalogue download replaces "app.db"; a download asked for meanwhile waits.
      const result = await runDatabaseReplacement(() =>
        importKireldaDB(file, (tableName, current, total) => setProgress((p) => ({ ...p, tableName, current, total }))),
      );
      const errorCount = result.errors.length;
      setProgress((p) => ({
        ...p,
        phase: errorCount > 0 ? 'error' : 'success',
        importedCount: result.imported.length,
        errorCount,
      }));
    } catch (e) {
      console.error('[SettingsScreen] Error en importKireldaDB:', e);
      setProgress((p) => ({ ...p, phase: 'error', errorCount: p.total, importedCount: 0 }));
    } finally {
      setFile(null);
      setBusy(false);
    }
  };

  const accept = async () => {
    setProgress(closed);
    onDone();
    try {
      await useNotifications.getState().refreshAll();
    } catch (e) {
      console.error('[SettingsScreen] refreshAll tras import falló:', e);
    }
  };

  return (
    <>
      <LegacyImportConfirm open={file !== null && !progress.open} busy={busy} onConfirm={() => void confirm()} onClose={cancel} />
      <LegacyImportProgress {...progress} onAccept={() => void accept()} />
    </>
  );
}
