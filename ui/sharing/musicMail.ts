// The song mail: the colleague is found through the server, the relay settings come from the
// server, and the host's mail command sends the file.
import { apiAddress, authorizedFetch, getAuthValue, serverPaths, type ServerPath } from '../account/auth';
import { translate } from '../i18n/translate';
import { getMusicBasePath, musicPathInsideRoot } from '../music/musicPaths';
import { fileExists } from '../platform/fileExists';
import { invoke } from '../platform/invoke';

export interface MailRecipient {
  id: number;
  nombre: string;
  mail: string;
}

export interface SongToSend {
  temaId?: number | null;
  nombreTema: string;
  source?: string | null;
  ruta_personal?: string | null;
  ubicacion?: string | null;
  toEmail: string;
}

/** A mail address: no white space, one at sign, and a dot after it. */
export const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const isValidEmail = (text: string): boolean => emailPattern.test(text.trim());

// The messages below are shown to the user in the song-mail dialog, in the interface's language.
const serverError = (status: number) =>
  new Error(translate('sessions.error_servidor', 'Error del servidor ({{status}}).', { status }));

function post(path: ServerPath, value: unknown) {
  return apiAddress(path.path).then((address) =>
    authorizedFetch(address, {
      method: path.method,
      headers: { 'Content-Type': 'application/json', Accept: '*/*' },
      body: { kind: 'json', value },
    }),
  );
}

const asText = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The colleague with that facilitator number; null when the server knows none. */
export async function buscarDestinatario(number: number | string): Promise<MailRecipient | null> {
  const response = await post(serverPaths.musicaBuscarDestinatario, { id_destino: number });
  if (response.status === 404) {
    await response.cancel().catch(() => undefined);
    return null;
  }
  if (response.status < 200 || response.status > 299) {
    await response.cancel().catch(() => undefined);
    throw serverError(response.status);
  }
  const body = (await response.json()) as { status?: unknown; id?: unknown; nombre?: unknown; mail?: unknown } | null;
  if (!body || body.status === 'NOT_FOUND' || body.id == null) return null;
  return { id: Number(body.id), nombre: asText(body.nombre), mail: asText(body.mail) };
}

/** The relay port of the server's answer: leading digits of a text, 465 when none or 0. */
export function relayPort(value: unknown): number {
  const number = typeof value === 'number' ? Math.trunc(value) : Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(number) && number !== 0 ? number : 465;
}

/** The last component of a path, trailing separators ignored. */
export function attachmentName(path: string, songName: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] || `${songName}.mp3`;
}

// The file to mail: a personal song's own path; a catalogue song's location only when it lies
// below the music root, so that no stored location can mail a file outside it.
async function fileToSend(song: SongToSend): Promise<string> {
  if (song.source === 'personal') return song.ruta_personal ?? '';
  const root = await getMusicBasePath();
  if (!root) throw new Error(translate('sessions.musica_sin_carpeta', 'No está configurada la carpeta de música.'));
  return musicPathInsideRoot(root, song.ubicacion ?? '') ?? '';
}

/** Mails one song to the address; fails with a message, or with the host command's bare text. */
export async function sendMusicMail(song: SongToSend): Promise<void> {
  const response = await post(serverPaths.musicaSmtpConfig, {});
  if (response.status < 200 || response.status > 299) {
    await response.cancel().catch(() => undefined);
    throw serverError(response.status);
  }
  const relay = ((await response.json()) as { clavesmtp?: unknown; portsmtp?: unknown; nombre?: unknown } | null) ?? {};
  const path = await fileToSend(song);
  if (path === '' || !(await fileExists(path))) throw new Error(translate('sessions.musica_sin_archivo', 'No se encontró el archivo de audio.'));
  const numero = (await getAuthValue('numeroFacilitador')) ?? '';
  const payload = {
    smtp_password: asText(relay.clavesmtp),
    smtp_port: relayPort(relay.portsmtp),
    to_email: song.toEmail,
    subject: `Kir Tavelin: ${song.nombreTema}`,
    body: `${asText(relay.nombre)} te compartió música desde Kir Tavelin (Facilitador/a nro.: ${numero})\n\n${song.nombreTema}`,
    attachment_path: path,
    attachment_filename: attachmentName(path, song.nombreTema),
  };
  await invoke('enviar_musica_mail', { payload });
}
