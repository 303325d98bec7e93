// The entries of a session row's menu, in their order. The screen gives what each one does.
import type { SessionSummary } from './data';
import type { PopupMenuEntry } from './PopupMenu';

export interface SessionMenuActions {
  edit: (session: SessionSummary) => void;
  share: (session: SessionSummary) => void;
  mail: (session: SessionSummary) => void;
}

export function sessionMenuEntries(session: SessionSummary, actions: SessionMenuActions): PopupMenuEntry[] {
  return [
    { key: 'edit', label: 'Editar', icon: 'ti-edit', onSelect: () => actions.edit(session) },
    { key: 'share', label: 'Compartir', icon: 'ti-share', onSelect: () => actions.share(session) },
    { key: 'mail', label: 'Enviar por mail', icon: 'ti-mail', onSelect: () => actions.mail(session) },
  ];
}
