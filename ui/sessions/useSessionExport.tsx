// The sessions screen's two ways of saving a session outside the program: an RTF document of its
// summary, and a folder holding a copy of its audio files. Both ask for the folder with the
// host's folder dialog and end with a dialog naming where the session went.
import { useState, type ReactNode } from 'react';
import { i18n } from '../i18n';
import { invoke } from '../platform/invoke';
import { open } from '../platform/dialog';
import { homeDir, join } from '../platform/path';
import { ExportMissingFilesModal } from '../sharing/ExportMissingFilesModal';
import { ExportSavedModal } from '../sharing/ExportSavedModal';
import { rtfFileName, sessionFolderName } from '../sharing/exportNames';
import {
  checkSessionFiles,
  copySessionFiles,
  type FoundSessionFile,
  type MissingSessionFile,
} from '../sharing/sessionFolderCopy';
import { buildSessionRtf, writeSessionRtf } from '../sharing/sessionRtf';
import type { ShowMessage } from '../sharing/useDownloadReceived';
import { getSessionItems, type SessionItem, type SessionSummary } from './data';
import { summaryData, summaryLines } from './sessionSummary';

const TAG = '[SessionsScreen]';
// The Spanish titles of the two folder dialogs, the defaults of their keys.
export const RTF_DIALOG_TITLE = 'Elegí dónde guardar el Word (RTF)';
export const FOLDER_DIALOG_TITLE = 'Elegí dónde guardar la sesión';

export interface SessionExportOptions {
  /** The selected session and the items the screen shows for it. */
  selected: SessionSummary | null;
  shownItems: readonly SessionItem[];
  showToast: ShowMessage;
}

export interface SessionExport {
  saveRtf: (session: SessionSummary) => Promise<void>;
  saveFolder: (session: SessionSummary) => Promise<void>;
  dialogs: ReactNode;
}

interface Saved {
  folder: string;
  count: number;
  message?: string;
}

interface PendingCopy {
  target: string;
  found: FoundSessionFile[];
  missing: MissingSessionFile[];
}

// The folder dialog starts in the home folder: GTK's own start (its recent files) offers no
// folder to save into.
async function pickFolder(title: string): Promise<string | null> {
  const start = await homeDir().catch(() => undefined);
  const picked = await open({ directory: true, title, defaultPath: start });
  return typeof picked === 'string' && picked !== '' ? picked : null;
}

export function useSessionExport({ selected, shownItems, showToast }: SessionExportOptions): SessionExport {
  const [saved, setSaved] = useState<Saved | null>(null);
  const [pendingCopy, setPendingCopy] = useState<PendingCopy | null>(null);

  // The shown items when the session is the selected one and they are there, else the stored ones.
  const itemsOf = async (session: SessionSummary): Promise<SessionItem[]> =>
    selected?.id === session.id && shownItems.length > 0 ? [...shownItems] : getSessionItems(session.id);

  const saveRtf = async (session: SessionSummary) => {
    try {
      const items = await itemsOf(session);
      if (items.length === 0) {
        showToast(i18n.t('sessions.guardar_rtf.sin_temas', 'La sesión no tiene temas'), 'error');
        return;
      }
      const data = summaryData(session);
      const lines = summaryLines(items);
      const folder = await pickFolder(i18n.t('sessions.elegir_destino_rtf', RTF_DIALOG_TITLE));
      if (folder === null) return;
      const path = await join(folder, rtfFileName(session.name));
      showToast(i18n.t('sessions.generando_rtf', 'Generando Word (RTF)...'));
      try {
        await writeSessionRtf(buildSessionRtf(data, lines), path);
      } catch (reason) {
        console.error(`${TAG} guardar RTF falló:`, reason);
        showToast(i18n.t('sessions.error_generar_archivo', 'No se pudo generar el archivo'), 'error');
        return;
      }
      setSaved({
        folder,
        count: lines.length,
        message: i18n.t('sessions.guardar_rtf.exito_incluidos', '{{count}} temas incluidos', { count: lines.length }),
      });
    } catch (reason) {
      // A read or the dialog failed: the flow ends without a message of its own.
      console.error(`${TAG} guardar RTF falló:`, reason);
    }
  };

  const finishCopy = async (found: FoundSessionFile[], target: string, alreadySkipped: number) => {
    const result = await copySessionFiles(found, target);
    const skipped = alreadySkipped + result.saltados;
    if (skipped === 0) setSaved({ folder: target, count: result.copiados });
    else
      showToast(
        i18n.t('sessions.copiados_saltados', '{{copiados}} temas copiados, {{saltados}} saltados', {
          copiados: result.copiados,
          saltados: skipped,
        }),
      );
  };

  const saveFolder = async (session: SessionSummary) => {
    try {
      const items = await itemsOf(session);
      if (items.length === 0) {
        showToast(i18n.t('sessions.guardar_carpeta.sin_temas', 'La sesión no tiene temas'), 'error');
        return;
      }
      const folder = await pickFolder(i18n.t('sessions.elegir_destino_carpeta', FOLDER_DIALOG_TITLE));
      if (folder === null) return;
      const target = await join(folder, sessionFolderName(session));
      try {
        await invoke('ensure_dir', { path: target });
      } catch (reason) {
        console.error(`${TAG} ensure_dir falló:`, reason);
        showToast(i18n.t('sessions.error_dir', 'No se pudo crear el directorio'), 'error');
        return;
      }
      showToast(i18n.t('sessions.verificando_archivos', 'Verificando archivos...'));
      const { found, missing } = await checkSessionFiles(items);
      if (missing.length === 0) await finishCopy(found, target, 0);
      else setPendingCopy({ target, found, missing });
    } catch (reason) {
      console.error(`${TAG} guardar en carpeta falló:`, reason);
    }
  };

  const continueCopy = () => {
    const pending = pendingCopy;
    setPendingCopy(null);
    if (pending) void finishCopy(pending.found, pending.target, pending.missing.length);
  };

  const dialogs = (
    <>
      <ExportMissingFilesModal
        isOpen={pendingCopy !== null}
        missing={pendingCopy?.missing ?? []}
        onContinuar={continueCopy}
        onCancelar={() => setPendingCopy(null)}
      />
      <ExportSavedModal
        isOpen={saved !== null}
        destFolder={saved?.folder ?? ''}
        copiados={saved?.count ?? 0}
        mensajeCopiados={saved?.message}
        onCerrar={() => setSaved(null)}
      />
    </>
  );

  return { saveRtf, saveFolder, dialogs };
}
