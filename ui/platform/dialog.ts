// Native dialogs of the host: file and folder pickers, messages and yes/no questions.
import { translate } from '../i18n/translate';
import { post } from './transport';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot ("mp3"); "*" for every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** Let the user pick several; the answer is then a list. */
  multiple?: boolean;
  /** Pick folders instead of files. */
  directory?: boolean;
  /** The folder to start in, or a file to preselect. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  /** The folder to start in, or a proposed file path. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface AskDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

// The texts a dialog shows where the caller gives none: the host's dialogs have no texts of
// their own.
// They are read in the interface's language each time a dialog opens.
const OPEN_TEXTS = () => ({
  title: translate('common.dialogo_abrir', 'Abrir'),
  acceptLabel: translate('common.dialogo_abrir', 'Abrir'),
  cancelLabel: translate('common.dialogo_cancelar', 'Cancelar'),
});
const SAVE_TEXTS = () => ({
  title: translate('common.dialogo_guardar', 'Guardar'),
  acceptLabel: translate('common.dialogo_guardar', 'Guardar'),
  cancelLabel: translate('common.dialogo_cancelar', 'Cancelar'),
});
const MESSAGE_TEXTS = () => ({ okLabel: translate('common.dialogo_aceptar', 'Aceptar') });
const ASK_TEXTS = () => ({
  okLabel: translate('common.dialogo_si', 'Sí'),
  cancelLabel: translate('common.dialogo_no', 'No'),
});

/** The options over the default texts; an option left undefined keeps its default. */
function withTexts<T extends object>(defaults: Record<string, string>, options: T): T {
  const defined = Object.entries(options).filter(([, value]) => value !== undefined);
  return { ...defaults, ...Object.fromEntries(defined) } as T;
}

/** Asks for a file or folder: its path, a list of paths with `multiple`, or null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>;
export async function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  const payload = { op: 'open', ...withTexts(OPEN_TEXTS(), options) };
  const answer = await post<string | string[] | null>('dialog', payload);
  return answer ?? null;
}

/** Asks where to save: the chosen path, or null when cancelled. */
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const answer = await post<string | null>('dialog', { op: 'save', ...withTexts(SAVE_TEXTS(), options) });
  return typeof answer === 'string' ? answer : null;
}

function messageOptions<T extends MessageDialogOptions>(options: string | T | undefined): T {
  if (typeof options === 'string') return { title: options } as T;
  return options ?? ({} as T);
}

/** Shows a message with one button; resolves when the user closes it. */
export async function message(
  text: string,
  options?: string | MessageDialogOptions,
): Promise<void> {
  const payload = { op: 'message', message: text, ...withTexts(MESSAGE_TEXTS(), messageOptions(options)) };
  await post('dialog', payload);
}

/** Asks a yes/no question: true when the user answers yes (the OK label). */
export async function ask(text: string, options?: string | AskDialogOptions): Promise<boolean> {
  const payload = { op: 'ask', message: text, ...withTexts(ASK_TEXTS(), messageOptions(options)) };
  return (await post<boolean>('dialog', payload)) === true;
}
