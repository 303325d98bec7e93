// The sessions screen's toolbar: the word search, the group and theme filters, the trash view,
// the type and received-only views, the list text size, the action buttons (the file check, the
// summary mail, sharing, received sessions and the two playlist imports) and the new-session
// button.
import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from '../i18n';
import { popupMaxWidth, useKeptInWindow } from '../shell/popupPlacement';
import { useEscapeToClose } from '../shell/escapeKey';
import { usePressOutside } from '../shell/pressOutside';
import type { SessionGroup, SessionThematic } from './data';
import type { ListTextSize } from './keptState';
import type { SessionTypeFilter } from './sessionView';

export const SEARCH_MAX_LENGTH = 15;
// The filter lists name groups and themes (data of any length): wider names are cut.
const LIST_MAX_WIDTH = 360;

interface FilterDropdownProps {
  title: string;
  icon: string;
  entries: readonly (SessionGroup | SessionThematic)[];
  active: number | null;
  onChoose: (id: number) => void;
  testId: string;
}

// A filter button with its list of choices; a mouse press outside the open list, or Escape, closes it.
function FilterDropdown({ title, icon, entries, active, onChoose, testId }: FilterDropdownProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  usePressOutside(box, () => setOpen(false), open);
  useEscapeToClose(() => setOpen(false), open);
  useKeptInWindow(list);
  return (
    <div ref={box} className="relative">
      <ToolButton title={title} icon={icon} active={active !== null} onClick={() => setOpen(!open)} testId={testId} />
      {open && (
        <div
          ref={list}
          role="listbox"
          data-testid={`${testId}-list`}
          style={{ maxWidth: `min(${LIST_MAX_WIDTH}px, ${popupMaxWidth})` }}
          className="absolute left-0 top-[34px] z-[800] flex max-h-[300px] w-max min-w-[180px] flex-col overflow-y-auto rounded-[9px] border-[0.5px] border-border-md bg-surface py-[4px] shadow-[0_8px_24px_rgba(0,0,0,0.3)]"
        >
          {entries.length === 0 ? (
            <span className="px-[12px] py-[6px] text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</span>
          ) : (
            entries.map((entry) => (
              <button
                key={entry.id}
                type="button"
                role="option"
                aria-selected={entry.id === active}
                onClick={() => {
                  setOpen(false);
                  onChoose(entry.id);
                }}
                title={entry.nombre ?? ''}
                className={`truncate border-0 bg-transparent px-[12px] py-[6px] text-left text-[12px] hover:bg-border ${entry.id === active ? 'font-semibold text-primary' : 'text-text'}`}
              >
                {entry.nombre ?? ''}
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}

interface ToolButtonProps {
  title: string;
  icon: string;
  active?: boolean;
  activeColor?: string;
  onClick: () => void;
  testId?: string;
  disabled?: boolean;
  children?: ReactNode;
}

function ToolButton({ title, icon, active, activeColor, onClick, testId, disabled, children }: ToolButtonProps) {
  const highlight = active ? (activeColor ?? 'var(--color-primary)') : undefined;
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active ?? undefined}
      data-testid={testId}
      onClick={onClick}
      disabled={disabled}
      className={`relative flex h-[30px] min-w-[30px] items-center justify-center gap-[4px] rounded-[7px] border-[0.5px] px-[6px] disabled:opacity-40 ${active ? 'border-transparent' : 'border-border-md bg-transparent text-text-muted'}`}
      style={highlight ? { color: highlight, background: 'var(--color-primary-dim)', borderColor: highlight } : undefined}
    >
      <i className={`ti ${icon} text-[15px]`} aria-hidden="true" />
      {children}
    </button>
  );
}

export interface SessionsToolbarProps {
  search: string;
  onSearch: (text: string) => void;
  onSearchClear: () => void;
  groups: readonly SessionGroup[];
  groupFilter: number | null;
  onGroup: (id: number) => void;
  themes: readonly SessionThematic[];
  themeFilter: number | null;
  onTheme: (id: number) => void;
  trashView: boolean;
  onToggleTrash: () => void;
  typeFilter: SessionTypeFilter;
  onTypeFilter: (type: SessionTypeFilter) => void;
  receivedOnly: boolean;
  onToggleReceived: () => void;
  textSize: ListTextSize;
  onTextSize: (size: ListTextSize) => void;
  onNewSession: () => void;
  /** A session is selected: the mail and share buttons work on it. */
  hasSelection: boolean;
  onMailSession: () => void;
  onShareSession: () => void;
  /** Received sessions waiting to be taken in (the badge). */
  pendingCount: number;
  onReceivedSessions: () => void;
  /** "Verificar archivos": which of the selected session's files are missing. */
  onCheckFiles: () => void;
  /** The playlist imports; the buttons do nothing until they are given. */
  onImportItunes?: () => void;
  onImportWinamp?: () => void;
}

/** The badge text of a count: "999+" above 999. */
export const badgeText = (count: number): string => (count > 999 ? '999+' : String(count));

// Each title is looked up by its key when drawn, the Spanish text being its default.
const typeButtons: Array<{ type: SessionTypeFilter; icon: string; titleKey: string; title: string }> = [
  { type: 'creadas', icon: 'ti-music', titleKey: 'sessions.tipo_creadas', title: 'Sesiones creadas' },
  { type: 'importadas', icon: 'ti-file-import', titleKey: 'sessions.tipo_importadas', title: 'Sesiones importadas' },
  { type: 'todas', icon: 'ti-stack-2', titleKey: 'sessions.tipo_todas', title: 'Todas las sesiones' },
];

const sizeButtons: Array<{ size: ListTextSize; px: number; titleKey: string; title: string }> = [
  { size: 'sm', px: 10, titleKey: 'sessions.letra_chica', title: 'Letra chica' },
  { size: 'md', px: 12, titleKey: 'sessions.letra_mediana', title: 'Letra mediana' },
  { size: 'lg', px: 14, titleKey: 'sessions.letra_grande', title: 'Letra grande' },
];

export function SessionsToolbar(props: SessionsToolbarProps) {
  const { t } = useTranslation();
  return (
    <div data-testid="sessions-toolbar" className="flex flex-wrap items-center gap-[6px] border-b-[0.5px] border-border px-[10px] py-[8px]">
      <div className="flex h-[30px] w-[140px] items-center gap-[4px] rounded-[7px] border-[0.5px] border-border-md px-[6px]">
        <i className="ti ti-search text-[13px] text-text-muted" aria-hidden="true" />
        <input
          type="text"
          data-testid="session-search"
          value={props.search}
          maxLength={SEARCH_MAX_LENGTH}
          placeholder={t('sessions.buscar', 'Buscar')}
          onChange={(event) => props.onSearch(event.currentTarget.value)}
          className="min-w-0 flex-1 border-0 text-[12px]"
        />
        {props.search !== '' && (
          <button type="button" title={t('sessions.cerrar', 'Cerrar')} onClick={props.onSearchClear} className="border-0 bg-transparent p-0 text-text-muted">
            <i className="ti ti-x text-[12px]" aria-hidden="true" />
          </button>
        )}
      </div>
      <FilterDropdown
        title={t('sessions.filtro_grupos', 'Grupos')}
        icon="ti-users"
        entries={props.groups}
        active={props.groupFilter}
        onChoose={props.onGroup}
        testId="filter-groups"
      />
      <FilterDropdown
        title={t('sessions.filtro_tematicas', 'Temáticas')}
        icon="ti-tag"
        entries={props.themes}
        active={props.themeFilter}
        onChoose={props.onTheme}
        testId="filter-themes"
      />
      <ToolButton title={t('sessions.papelera', 'Papelera')} icon="ti-trash" active={props.trashView} onClick={props.onToggleTrash} testId="trash-view" />
      <span className="mx-[2px] h-[20px] border-l-[0.5px] border-border-md" />
      {typeButtons.map((button) => (
        <ToolButton
          key={button.type}
          title={t(button.titleKey, button.title)}
          icon={button.icon}
          active={props.typeFilter === button.type}
          onClick={() => props.onTypeFilter(button.type)}
          testId={`type-${button.type}`}
        />
      ))}
      <ToolButton
        title={
          props.receivedOnly
            ? t('sessions.mostrar_todas', 'Mostrar todas las sesiones')
            : t('sessions.solo_recibidas', 'Mostrar solo sesiones recibidas')
        }
        icon="ti-cloud"
        active={props.receivedOnly}
        activeColor="#185FA5"
        onClick={props.onToggleReceived}
        testId="received-only"
      />
      <span className="mx-[2px] h-[20px] border-l-[0.5px] border-border-md" />
      <div className="flex items-end gap-[4px]">
        {sizeButtons.map((button) => (
          <button
            key={button.size}
            type="button"
            title={t(button.titleKey, button.title)}
            onClick={() => props.onTextSize(button.size)}
            className={`border-0 bg-transparent px-[2px] ${props.textSize === button.size ? 'font-bold text-primary' : 'text-text-muted'}`}
            style={{ fontSize: button.px }}
          >
            A
          </button>
        ))}
      </div>
      <span className="mx-[2px] h-[20px] border-l-[0.5px] border-border-md" />
      <ToolButton title={t('sessions.verificar_archivos', 'Verificar archivos')} icon="ti-file-search" onClick={props.onCheckFiles} testId="check-files" />
      <ToolButton
        title={t('sessions.enviar_clase_mail', 'Enviar la clase a mi mail')}
        icon="ti-mail"
        disabled={!props.hasSelection}
        onClick={props.onMailSession}
        testId="mail-session"
      />
      <ToolButton
        title={t('sessions.compartir', 'Compartir')}
        icon="ti-share"
        disabled={!props.hasSelection}
        onClick={props.onShareSession}
        testId="share-session"
      />
      <ToolButton title={t('sessions.descargar_sesiones', 'Descargar Sesiones')} icon="ti-cloud-download" onClick={props.onReceivedSessions} testId="received-sessions">
        {props.pendingCount > 0 && (
          <span
            data-testid="received-badge"
            className="absolute -right-[6px] -top-[6px] flex h-[16px] min-w-[16px] items-center justify-center rounded-full px-[3px] text-[9px] font-bold text-white"
            style={{ background: '#E24B4A' }}
          >
            {badgeText(props.pendingCount)}
          </span>
        )}
      </ToolButton>
      <ToolButton
        title={t('sessions.importar_titulo', 'Importar de iTunes')}
        icon="ti-database-import"
        onClick={() => props.onImportItunes?.()}
        testId="import-itunes"
      />
      <ToolButton title={t('sessions.importar_winamp_titulo', 'Importar de Winamp')} icon="ti-bolt" onClick={() => props.onImportWinamp?.()} testId="import-winamp" />
      <div className="flex-1" />
      <button
        type="button"
        title={t('sessions.modal_nueva', 'Nueva sesión')}
        data-testid="new-session"
        onClick={props.onNewSession}
        className="flex h-[30px] items-center gap-[6px] rounded-[7px] border-0 bg-primary px-[12px] text-[12px] font-semibold text-white"
      >
        <i className="ti ti-plus" aria-hidden="true" />
        {t('sessions.modal_nueva', 'Nueva sesión')}
      </button>
    </div>
  );
}
