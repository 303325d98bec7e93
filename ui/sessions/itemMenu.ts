// The entries of an item row's menu, in their order; some are for catalogue items only. The
// screen gives what each one does.
import type { SessionItem } from './data';
import type { PopupMenuEntry } from './PopupMenu';
import { isPersonalEntry } from './sessionView';

export interface ItemMenuActions {
  play: (item: SessionItem) => void;
  send: (item: SessionItem) => void;
  info: (item: SessionItem) => void;
  schedule: (item: SessionItem) => void;
}

export function itemMenuEntries(item: SessionItem, actions: ItemMenuActions): PopupMenuEntry[] {
  const entries: PopupMenuEntry[] = [
    {
      key: 'play',
      label: 'Reproducir',
      icon: 'ti-player-play',
      color: 'var(--color-primary)',
      onSelect: () => actions.play(item),
    },
    { key: 'send', label: 'Enviar música', icon: 'ti-share', onSelect: () => actions.send(item) },
    { key: 'info', label: 'Info del ejercicio', icon: 'ti-info-circle', onSelect: () => actions.info(item) },
  ];
  if (!isPersonalEntry(item)) {
    entries.push({
      key: 'schedule',
      label: 'Programar canción',
      icon: 'ti-clock',
      color: '#A855F7',
      onSelect: () => actions.schedule(item),
    });
  }
  return entries;
}
