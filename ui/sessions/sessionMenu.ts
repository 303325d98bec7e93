// The entries of a session row's menu, in their order. The screen gives what each one does.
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
    { key: 'edit', label: 'Editar', icon: 'ti-edit', onSelect: () => actions.edit(session) },
    { key: 'duplicate', label: 'Duplicar sesión', icon: 'ti-copy', onSelect: () => actions.duplicate(session) },
    { key: 'share', label: 'Compartir', icon: 'ti-share', onSelect: () => actions.share(session) },
    { key: 'mail', label: 'Enviar por mail', icon: 'ti-mail', onSelect: () => actions.mail(session) },
    { key: 'word', label: 'Guardar en Word (RTF)', icon: 'ti-file-text', onSelect: () => actions.word(session) },
    { key: 'folder', label: 'Guardar en carpeta', icon: 'ti-folder', onSelect: () => actions.folder(session) },
    trashView
      ? {
          key: 'trash',
          label: 'Restaurar',
          icon: 'ti-restore',
          color: '#22c55e',
          danger: true,
          divided: true,
          onSelect: () => actions.trash(session),
        }
      : {
          key: 'trash',
          label: 'Papelera',
          icon: 'ti-trash',
          color: '#e24b4a',
          danger: true,
          divided: true,
          onSelect: () => actions.trash(session),
        },
  ];
}
