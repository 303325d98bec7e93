// The entries of an item row's menu, in their order; some are for catalogue items only. The
// screen gives what each one does.
import { translate as t } from '../i18n';
import type { SessionItem, SessionSummary } from './data';
import type { PopupMenuEntry } from './PopupMenu';
import { isPersonalEntry } from './sessionView';

export interface ItemMenuActions {
  play: (item: SessionItem) => void;
  send: (item: SessionItem) => void;
  /** "Agregar música" and "Cambiar canción", which do not exist yet. */
  notYet: () => void;
  info: (item: SessionItem) => void;
  rename: (item: SessionItem) => void;
  schedule: (item: SessionItem) => void;
  addToNewSession: (item: SessionItem) => void;
  addToSession: (item: SessionItem, target: SessionSummary) => void;
  remove: (item: SessionItem) => void;
}

/** `targets`: the sessions of the submenu, the loaded list without the selected session. */
export function itemMenuEntries(
  item: SessionItem,
  targets: readonly SessionSummary[],
  actions: ItemMenuActions,
): PopupMenuEntry[] {
  const catalogue = !isPersonalEntry(item);
  const entries: PopupMenuEntry[] = [
    {
      key: 'play',
      // No table holds this key: the entry reads in Spanish in every language.
      label: t('sessions.menu_reproducir', 'Reproducir'),
      icon: 'ti-player-play',
      color: 'var(--color-primary)',
      onSelect: () => actions.play(item),
    },
    { key: 'send', label: t('sessions.menu_enviar_musica', 'Enviar música'), icon: 'ti-share', onSelect: () => actions.send(item) },
    { key: 'add-music', label: t('sessions.menu_agregar_musica', 'Agregar música'), icon: 'ti-music-plus', onSelect: actions.notYet },
    { key: 'change-song', label: t('sessions.menu_cambiar_cancion', 'Cambiar canción'), icon: 'ti-arrows-exchange', onSelect: actions.notYet },
    { key: 'info', label: t('sessions.menu_info', 'Info del ejercicio'), icon: 'ti-info-circle', onSelect: () => actions.info(item) },
    { key: 'rename', label: t('sessions.cambiar_nombre_ejercicio', 'Cambiar nombre ejercicio'), icon: 'ti-edit', onSelect: () => actions.rename(item) },
  ];
  if (catalogue) {
    entries.push(
      {
        key: 'schedule',
        label: t('sessions.menu_programar', 'Programar canción'),
        icon: 'ti-clock',
        color: '#A855F7',
        onSelect: () => actions.schedule(item),
      },
      {
        key: 'add-new-session',
        label: t('sessions.menu_agregar_nueva', 'Agregar a nueva sesión'),
        icon: 'ti-playlist-add',
        onSelect: () => actions.addToNewSession(item),
      },
      {
        key: 'add-to-sessions',
        label: t('sessions.menu_agregar_otras', 'Agregar a otras sesiones'),
        icon: 'ti-corner-right-down',
        submenu: targets.map((target) => ({
          key: String(target.id),
          label: target.name ?? '',
          onSelect: () => actions.addToSession(item, target),
        })),
      },
    );
  }
  entries.push({
    key: 'remove',
    label: t('sessions.menu_quitar', 'Quitar de la sesión'),
    icon: 'ti-x',
    color: '#e24b4a',
    danger: true,
    divided: true,
    onSelect: () => actions.remove(item),
  });
  return entries;
}
