// The sidebar's screen entries, top to bottom. The current screen is one of their keys; two of
// them carry an unread badge whose count comes from the notifications store.
import type { NotificationsState } from '../content/notificationsStore';

export type ScreenKey =
  | 'music'
  | 'sessions'
  | 'myfolders'
  | 'biblioteca'
  | 'enlaces'
  | 'videos'
  | 'settings';

/** The notifications counter shown as an entry's badge. */
export type BadgeCounter = keyof Pick<NotificationsState, 'bibliotecaUnread' | 'enlacesUnread'>;

export interface NavEntry {
  key: ScreenKey;
  /** Icon class of the icon font ("ti-music"). */
  icon: string;
  /** Translation key of the label. */
  labelKey: string;
  /** Spanish label, the default given at the lookup. */
  label: string;
  badge: BadgeCounter | null;
}

export const navEntries: readonly NavEntry[] = Object.freeze([
  { key: 'music', icon: 'ti-music', labelKey: 'desktop.nav.music', label: 'Músicas', badge: null },
  {
    key: 'sessions',
    icon: 'ti-playlist',
    labelKey: 'desktop.nav.sessions',
    label: 'Sesiones',
    badge: null,
  },
  {
    key: 'myfolders',
    icon: 'ti-folder-user',
    labelKey: 'desktop.nav.myfolders',
    label: 'Mis Carpetas',
    badge: null,
  },
  {
    key: 'biblioteca',
    icon: 'ti-books',
    labelKey: 'desktop.nav.biblioteca',
    label: 'Biblioteca',
    badge: 'bibliotecaUnread',
  },
  {
    key: 'enlaces',
    icon: 'ti-link',
    labelKey: 'desktop.nav.enlaces',
    label: 'Enlaces',
    badge: 'enlacesUnread',
  },
  { key: 'videos', icon: 'ti-movie', labelKey: 'desktop.nav.videos', label: 'Videoteca', badge: null },
  {
    key: 'settings',
    icon: 'ti-settings',
    labelKey: 'desktop.nav.settings',
    label: 'Ajustes',
    badge: null,
  },
] satisfies NavEntry[]);

/** The screen shown when the frame first opens. */
export const initialScreen: ScreenKey = 'music';

export function isScreenKey(value: unknown): value is ScreenKey {
  return navEntries.some((entry) => entry.key === value);
}

export function navEntryFor(key: ScreenKey): NavEntry {
  return navEntries.find((entry) => entry.key === key) ?? navEntries[0];
}
