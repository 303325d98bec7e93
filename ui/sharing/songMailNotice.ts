// A song mail that ends after its dialog was closed reports through the global result notice.
import { i18n } from '../i18n';
import { useResultNotice } from '../shell/resultNotice';
import type { SendResult } from './SendMusicMailModal';

export function showSongMailResult(result: SendResult): void {
  const notice = useResultNotice.getState();
  if (result.ok) notice.show(i18n.t('music.enviar_mail_toast_ok', 'Mail enviado correctamente'), 'ok');
  else notice.show(`${i18n.t('music.enviar_mail_toast_error', 'Error al enviar')}: ${result.message}`, 'error');
}
