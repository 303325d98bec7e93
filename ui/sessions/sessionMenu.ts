// The entries of a session row's menu, in their order. The screen gives what each one does.
import { translate as t } from '../i18n';
import type { SessionSummary } from './data';
import type { PopupMenuEntry } from './PopupMenu';

export interface SessionMenuActions {
  edit: (session: SessionSummary) => void;
  duplicate: (session: SessionSummary) => void;
  share: (session: SessionSummary) => void;
  mail: (session: SessionSummary) => void;
  word: (session: SessionSummary) => void;
  folder: (session: SessionSummary) => void;
  /** Sends the session to the trash, or back from it in the trash view. */
  trash: (session: SessionSummary) => void;
}

export function sessionMenuEntries(
  session: SessionSummary,
  trashView: boolean,
  actions: SessionMenuActions,
): PopupMenuEntry[] {
  return [
    { key: 'edit', label: t('sessions.menu_editar', 'Editar'), icon: 'ti-edit', onSelect: () => actions.edit(session) },
    { key: 'duplicate', label: t('sessions.menu_duplicar', 'Duplicar sesión'), icon: 'ti-copy', onSelect: () => actions.duplicate(session) },
    { key: 'share', label: t('sessions.compartir', 'Compartir'), icon: 'ti-share', onSelect: () => actions.share(session) },
    { key: 'mail', label: t('sessions.menu_mail', 'Enviar por mail'), icon: 'ti-mail', onSelect: () => actions.mail(session) },
    { key: 'word', label: t('sessions.menu_word', 'Guardar en Word (RTF)'), icon: 'ti-file-text', onSelect: () => actions.word(session) },
    { key: 'folder', label: t('sessions.menu_carpeta', 'Guardar en carpeta'), icon: 'ti-folder', onSelect: () => actions.folder(session) },
    trashView
      ? {
          key: 'trash',
          label: t('sessions.menu_restaurar', 'Restaurar'),
          icon: 'ti-restore',
          color: '#22c55e',
          danger: true,
          divided: true,
          onSelect: () => actions.trash(session),
        }
      : {
          key: 'trash',
          label: t('sessions.papelera', 'Papelera'),
          icon: 'ti-trash',
          color: '#e24b4a',
          danger: true,
          divided: true,
          onSelect: () => actions.trash(session),
        },
  ];
}
