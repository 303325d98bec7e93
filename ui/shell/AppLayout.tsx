// The application frame: a narrow sidebar with the logo, the seven screen entries (two with
// unread badges) and the user box, and a main area that shows the current screen. The frame
// only draws; the application component keeps the current screen and renders it as the child.
// The sidebar is 132 px wide, or as wide as its longest label where a language or the font size
// needs more: a label never breaks over two lines (the user's name, cut with an ellipsis, does
// not widen it).
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { getAuthValue } from '../account/authStore';
import { useNotifications } from '../content/notificationsStore';
import { useThemeStore } from '../styles/themeStore';
import { logoImage, logoShadow, productName } from './Logo';
import { navEntries, navEntryFor, type NavEntry, type ScreenKey } from './navEntries';
import { NavItem } from './NavItem';

export interface AppLayoutProps {
  currentScreen: ScreenKey;
  onNavigate: (screen: ScreenKey) => void;
  /** The account's name; the user box leaves it out when unknown. */
  userName?: string | null;
  /** The current screen; a placeholder with the screen's name when none is given. */
  children?: ReactNode;
}

/**
 * The account's facilitator number as stored at login, or null when none is stored. Read from
 * the login store each time the frame is shown.
 */
export async function readNumeroFacilitador(): Promise<string | null> {
  const value = (await getAuthValue('numeroFacilitador'))?.trim() ?? '';
  return value === '' ? null : value;
}

function useNumeroFacilitador(): string | null {
  const [numero, setNumero] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    readNumeroFacilitador().then(
      (value) => {
        if (current) setNumero(value);
      },
      (error: unknown) => {
        // Without the number the user box shows the name alone.
        console.warn('[AppLayout] No se pudo leer numeroFacilitador:', error);
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return numero;
}

function SidebarEntry({
  entry,
  isActive,
  onNavigate,
}: {
  entry: NavEntry;
  isActive: boolean;
  onNavigate: (screen: ScreenKey) => void;
}) {
  const { t } = useTranslation();
  const count = useNotifications((state) => (entry.badge === null ? 0 : state[entry.badge]));
  return (
    <NavItem
      icon={entry.icon}
      count={count}
      label={t(entry.labelKey, entry.label)}
      onClick={() => onNavigate(entry.key)}
      isActive={isActive}
    />
  );
}

function UserBox({ userName }: { userName?: string | null }) {
  const numero = useNumeroFacilitador();
  const { t } = useTranslation();
  return (
    <div
      data-testid="user-box"
      className="mt-[4px] flex w-0 min-w-full items-center gap-[8px] border-0 border-t-[0.5px] border-solid border-border p-[8px]"
    >
      <div className="flex h-[26px] w-[26px] shrink-0 items-center justify-center rounded-full bg-[#C0DD97]">
        <i className="ti ti-settings text-[15px] leading-none text-[#173404]" aria-hidden="true" />
      </div>
      <div className="flex min-w-0 flex-col">
        {userName ? (
          <span
            data-testid="user-name"
            className="truncate font-medium text-text"
            style={{ fontSize: 'calc(var(--font-size-base) * 0.79)' }}
          >
            {userName}
          </span>
        ) : null}
        {numero !== null ? (
          <span data-testid="user-number" className="truncate text-app text-text-muted">
            {t('desktop.user.numero', 'Nº {{n}}', { n: numero })}
          </span>
        ) : null}
      </div>
    </div>
  );
}

/** Stands in the main area for a screen that is not built yet: its name, centred. */
export function ScreenPlaceholder({ screen }: { screen: ScreenKey }) {
  const { t } = useTranslation();
  const entry = navEntryFor(screen);
  return (
    <div
      data-testid={`screen-${screen}`}
      className="flex flex-1 items-center justify-center text-app text-text-muted"
    >
      {t(entry.labelKey, entry.label)}
    </div>
  );
}

export function AppLayout({ currentScreen, onNavigate, userName, children }: AppLayoutProps) {
  const dark = useThemeStore((state) => state.theme.mode === 'dark');
  return (
    <div data-testid="app-layout" className="flex h-full w-full overflow-hidden bg-bg">
      <aside
        data-testid="sidebar"
        className="flex h-full w-max min-w-[132px] shrink-0 flex-col gap-[2px] border-0 border-r-[0.5px] border-solid border-border bg-surface px-[6px] py-[12px]"
      >
        <div className="mb-[10px] flex justify-center px-[8px] py-[6px]">
          <img
            src={logoImage}
            alt={productName}
            draggable={false}
            className="h-[40px] w-[40px] rounded-[10px] object-cover"
            style={{ boxShadow: logoShadow, background: dark ? '#3a3d47' : 'none' }}
          />
        </div>
        <nav className="flex min-h-0 flex-1 flex-col gap-[2px]">
          {navEntries.map((entry) => (
            <SidebarEntry
              key={entry.key}
              entry={entry}
              isActive={entry.key === currentScreen}
              onNavigate={onNavigate}
            />
          ))}
        </nav>
        <UserBox userName={userName} />
      </aside>
      <main className="flex min-w-0 flex-1 flex-col overflow-hidden">
        {children ?? <ScreenPlaceholder screen={currentScreen} />}
      </main>
    </div>
  );
}
