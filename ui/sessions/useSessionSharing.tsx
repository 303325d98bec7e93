// The sessions screen's flows that reach colleagues and the server: the summary mail of a session,
// sharing a session, taking in received sessions and mailing an item's song, with their dialogs.
import { useState, type ReactNode } from 'react';
import { currentLanguage, i18n } from '../i18n';
import { ask } from '../platform/dialog';
import { useNotifications } from '../content/notificationsStore';
import { ReceivedSessionsModal } from '../sharing/ReceivedSessionsModal';
import { SendMusicMailModal } from '../sharing/SendMusicMailModal';
import { sendSessionEmail } from '../sharing/sessionEmail';
import { ShareSessionModal } from '../sharing/ShareSessionModal';
import { getSessionShareRows } from '../sharing/shareRecord';
import { showSongMailResult } from '../sharing/songMailNotice';
import { useDownloadReceived, type ShowMessage } from '../sharing/useDownloadReceived';
import type { AccountIdentity } from './accountIdentity';
import { getSessionItems } from './data';
import type { SessionItem, SessionSummary } from './data/types';
import { summaryData, summaryLines } from './sessionSummary';

export interface SessionSharingOptions {
  identity: AccountIdentity;
  /** The selected session and the items the screen shows for it. */
  selected: SessionSummary | null;
  shownItems: readonly SessionItem[];
  showToast: ShowMessage;
}

export interface SessionSharing {
  mailSession: (session: SessionSummary) => Promise<void>;
  shareSession: (session: SessionSummary) => Promise<void>;
  openReceived: () => Promise<void>;
  sendItemSong: (item: SessionItem) => void;
  pendingCount: number;
  dialogs: ReactNode;
}

/** The positions (from 1) of the items without an exercise name. */
export function positionsWithoutExercise(rows: ReadonlyArray<{ nombreejercicio: string | null }>): number[] {
  return rows.flatMap((row, index) => ((row.nombreejercicio ?? '').trim() === '' ? [index + 1] : []));
}

export function useSessionSharing({ identity, selected, shownItems, showToast }: SessionSharingOptions): SessionSharing {
  const [shareTarget, setShareTarget] = useState<SessionSummary | null>(null);
  const [received, setReceived] = useState({ open: false, count: 0 });
  const [mailItem, setMailItem] = useState<SessionItem | null>(null);
  const pendingCount = useNotifications((state) => state.sesionesPendientes);
  const receivedDownload = useDownloadReceived(showToast);

  const itemsOf = async (session: SessionSummary): Promise<readonly SessionItem[]> =>
    selected?.id === session.id ? shownItems : getSessionItems(session.id);

  const mailSession = async (session: SessionSummary) => {
    const yes = await ask(i18n.t('sessions.enviar_mail_pregunta', '¿Enviar el resumen de esta clase a tu mail?'), {
      title: i18n.t('sessions.enviar_mail_titulo', 'Enviar la clase'),
      kind: 'info',
    });
    if (!yes) return;
    let result;
    try {
      result = await sendSessionEmail(summaryData(session), summaryLines(await itemsOf(session)), currentLanguage());
    } catch {
      result = { ok: false };
    }
    if (result.ok) showToast(i18n.t('sessions.enviar_mail_ok', 'Clase enviada a {{mail}}', { mail: result.mail ?? '' }));
    else showToast(i18n.t('sessions.enviar_mail_error', 'No se pudo enviar el mail'), 'error');
  };

  const shareSession = async (session: SessionSummary) => {
    if (!(identity.ownNumber > 0)) {
      showToast(i18n.t('sessions.share_sin_usuario', 'Sin usuario asignado'), 'error');
      return;
    }
    try {
      const missing = positionsWithoutExercise(await getSessionShareRows(session.id));
      if (missing.length > 0) {
        showToast(
          i18n.t('sessions.share_sin_ejercicio', 'Hay temas sin ejercicio en las posiciones: {{posiciones}}', {
            posiciones: missing.join(', '),
          }),
          'error',
        );
        return;
      }
    } catch (error) {
      console.error('[SessionsScreen] Error verificando ejercicios para compartir:', error);
      showToast(i18n.t('sessions.error_verificar_sesion', 'Error al verificar la sesión'), 'error');
      return;
    }
    setShareTarget(session);
  };

  const openReceived = async () => {
    const notifications = useNotifications.getState();
    await notifications.refreshSesionesPendientes();
    const count = useNotifications.getState().sesionesPendientes;
    if (count <= 0) showToast(i18n.t('sessions.sin_pendientes', 'No hay sesiones pendientes'));
    else setReceived({ open: true, count });
  };

  const closeReceived = () => setReceived((state) => ({ ...state, open: false }));

  const dialogs = (
    <>
      <ShareSessionModal
        isOpen={shareTarget !== null}
        session={shareTarget}
        currentUserName={identity.userName}
        currentUserId={identity.ownNumber}
        onClose={() => setShareTarget(null)}
        onSuccess={(nombre) => showToast(i18n.t('share.success_enviada', 'Sesión enviada a {{nombre}}', { nombre }))}
      />
      <ReceivedSessionsModal
        isOpen={received.open}
        count={received.count}
        onClose={closeReceived}
        onDownload={() => void receivedDownload.download(identity.ownNumber, closeReceived)}
        isDownloading={receivedDownload.downloading}
        progress={receivedDownload.progress}
      />
      <SendMusicMailModal
        isOpen={mailItem !== null}
        onClose={() => setMailItem(null)}
        temaId={mailItem?.id_tema ?? null}
        nombreTema={mailItem?.song ?? ''}
        source={mailItem?.source === 'personal' ? 'personal' : 'catalogo'}
        ruta_personal={mailItem?.source === 'personal' ? mailItem.ruta_personal : ''}
        ubicacion={mailItem?.ubicacion ?? ''}
        onSendResult={showSongMailResult}
      />
    </>
  );

  return { mailSession, shareSession, openReceived, sendItemSong: setMailItem, pendingCount, dialogs };
}
