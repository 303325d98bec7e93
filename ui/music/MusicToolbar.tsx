// The filter bar above the music list: the three views, the search box, the collection and folder
// drop-downs, the two favourite filters and the clear-filters button; below them, once the
// settings are loaded, the quick-search tags. Nothing of it leaves the window: where the row is too
// narrow for its controls (a laptop's window, a long translation), the last ones wrap to a second
// row, and the search box takes the rest of the row it stands in but never less than its whole
// placeholder while the row can hold it.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/SettingsStore';
import { useDebouncer } from '../shell/debounce';
import { useEscapeToClose } from '../shell/escapeKey';
import { popupMaxWidth, useKeptInWindow } from '../shell/popupPlacement';
import { usePressOutside } from '../shell/pressOutside';
import { useMusicStore, type ViewMode } from './musicScreenState';
import type { CollectionChoice } from './types';

// The drop-down lists name collections and folders (data of any length): wider names are cut.
const LIST_MAX_WIDTH = 360;

export const STAR_COLOR = '#BA7517';
export const STAR_BACKGROUND = 'rgba(186,117,23,0.15)';
export const HEART_COLOR = '#D4537E';
export const HEART_BACKGROUND = 'rgba(212,83,126,0.15)';

/** How long the search waits after the last keystroke, in milliseconds. */
export const SEARCH_DELAY = 300;

export const viewModes: ReadonlyArray<{ mode: ViewMode; icon: string; key: string; text: string }> = [
  { mode: 'all', icon: 'ti-list', key: 'music.vista_todo', text: 'Todo' },
  { mode: 'collections', icon: 'ti-folder', key: 'music.vista_colecciones', text: 'Colecciones' },
  { mode: 'personal', icon: 'ti-folder-user', key: 'music.vista_personal', text: 'Personal' },
];

export interface MusicToolbarProps {
  collectionChoices: readonly CollectionChoice[];
  folderChoices: readonly CollectionChoice[];
  star: boolean;
  heart: boolean;
  collectionIds: readonly number[];
  folderIds: readonly number[];
  onSearch: (text: string) => void;
  onToggleStar: () => void;
  onToggleHeart: () => void;
  onToggleCollection: (id: number) => void;
  onToggleFolder: (id: number) => void;
  onClearFilters: () => void;
  onChangeView: (mode: ViewMode) => void;
}

const icon = (name: string, size = 14, style?: CSSProperties) => (
  <i className={`ti ${name} leading-none`} style={{ fontSize: size, ...style }} aria-hidden="true" />
);

const barButton =
  'flex h-[30px] shrink-0 items-center gap-[6px] rounded-[7px] border-[0.5px] border-solid px-[10px] text-[12px] whitespace-nowrap';

interface DropdownProps {
  testId: string;
  iconName: string;
  label: string;
  choices: readonly CollectionChoice[];
  chosen: readonly number[];
  onToggle: (id: number) => void;
}

// A button with the number chosen and a list of choices that stays open while choices are
// toggled; a press of the mouse outside closes it.
function ChoiceDropdown({ testId, iconName, label, choices, chosen, onToggle }: DropdownProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);

  usePressOutside(box, () => setOpen(false), open);
  useEscapeToClose(() => setOpen(false), open);
  useKeptInWindow(list);

  const active = chosen.length > 0;
  return (
    <div ref={box} className="relative shrink-0">
      <button
        type="button"
        data-testid={testId}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={`${barButton} ${active ? 'border-primary bg-primary-dim text-primary' : 'border-border-md bg-transparent text-text'}`}
      >
        {icon(iconName)}
        <span>{label}</span>
        {active && (
          <span
            data-testid={`${testId}-count`}
            className="min-w-[16px] rounded-full bg-primary px-[4px] text-center text-[10px] font-semibold text-white"
          >
            {chosen.length}
          </span>
        )}
        {icon('ti-chevron-down', 12)}
      </button>
      {open && (
        <div
          ref={list}
          role="listbox"
          aria-multiselectable="true"
          data-testid={`${testId}-list`}
          style={{ maxWidth: `min(${LIST_MAX_WIDTH}px, ${popupMaxWidth})` }}
          className="absolute top-[34px] left-0 z-[50] max-h-[260px] w-max min-w-[180px] overflow-y-auto rounded-[8px] border-[0.5px] border-solid border-border-md bg-surface py-[4px] shadow-[0_6px_20px_rgba(0,0,0,0.25)]"
        >
          {choices.length === 0 ? (
            <div className="px-[10px] py-[6px] text-[12px] text-text-muted">
              {t('common.noResults', 'Sin resultados')}
            </div>
          ) : (
            choices.map((choice) => {
              const selected = chosen.includes(choice.id);
              return (
                <button
                  key={choice.id}
                  type="button"
                  role="option"
                  aria-selected={selected}
                  data-testid={`${testId}-option`}
                  data-id={choice.id}
                  onClick={() => onToggle(choice.id)}
                  className="flex w-full items-center gap-[8px] border-0 bg-transparent px-[10px] py-[6px] text-left text-[12px] text-text hover:bg-border"
                >
                  <span className="w-[14px] shrink-0 text-primary">{selected && icon('ti-check', 13)}</span>
                  <span className="truncate" title={choice.nombre}>
                    {choice.nombre}
                  </span>
                </button>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}

interface MarkFilterProps {
  testId: string;
  on: boolean;
  label: string;
  color: string;
  background: string;
  iconName: string;
  onClick: () => void;
}

function MarkFilter({ testId, on, label, color, background, iconName, onClick }: MarkFilterProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      aria-pressed={on}
      title={label}
      onClick={onClick}
      className={`${barButton} ${on ? '' : 'border-border-md bg-transparent text-text'}`}
      style={on ? { color, borderColor: color, background } : undefined}
    >
      {icon(iconName, 14, on ? { color } : undefined)}
      <span>{label}</span>
    </button>
  );
}

interface ViewButtonProps {
  active: boolean;
  title: string;
  children: ReactNode;
  onClick: () => void;
}

function ViewButton({ active, title, children, onClick }: ViewButtonProps) {
  return (
    <button
      type="button"
      aria-pressed={active}
      title={title}
      onClick={onClick}
      className={`${barButton} ${active ? 'border-primary bg-primary-dim text-primary' : 'border-border-md bg-transparent text-text-muted'}`}
    >
      {children}
    </button>
  );
}

export function MusicToolbar(props: MusicToolbarProps) {
  const { t } = useTranslation();
  const searchText = useMusicStore((s) => s.searchText);
  const setSearchText = useMusicStore((s) => s.setSearchText);
  const viewMode = useMusicStore((s) => s.viewMode);
  const tags = useSettingsStore((s) => s.quickSearchTags);
  const favoriteName1 = useSettingsStore((s) => s.favoriteName1);
  const favoriteName2 = useSettingsStore((s) => s.favoriteName2);
  const settingsLoaded = useSettingsStore((s) => s.isLoaded);
  const input = useRef<HTMLInputElement>(null);
  const searchWait = useDebouncer(SEARCH_DELAY);
  // The latest search callback, so that a wait started before a re-render still calls the
  // screen's current one.
  const onSearch = useRef(props.onSearch);
  onSearch.current = props.onSearch;

  // The text that the waiting search will look for.
  const waitingFor = useRef<string | null>(null);

  const cancelWait = useCallback(() => {
    searchWait.cancel();
    waitingFor.current = null;
  }, [searchWait]);
  useEffect(() => cancelWait, [cancelWait]);

  // The screen may set the search text itself ("Limpiar filtros", "Filtro por") and load its own
  // list at once: a search still waiting for a word typed before would then replace that list
  // with one that no longer matches the box.
  useEffect(() => {
    if (waitingFor.current !== null && waitingFor.current !== searchText) cancelWait();
  }, [searchText, cancelWait]);

  const type = (text: string) => {
    setSearchText(text);
    cancelWait();
    waitingFor.current = text;
    searchWait.schedule(() => {
      waitingFor.current = null;
      onSearch.current(text);
    });
  };

  const clear = () => {
    cancelWait();
    setSearchText('');
    onSearch.current('');
  };

  const chooseTag = (tag: string) => {
    cancelWait();
    setSearchText(tag);
    onSearch.current(tag);
    const box = input.current;
    if (box) {
      box.focus();
      box.setSelectionRange(tag.length, tag.length);
    }
  };

  const showClearFilters =
    props.star || props.heart || props.collectionIds.length > 0 || props.folderIds.length > 0;
  const placeholder = t('music.buscar_placeholder', 'Buscar nombre, intérprete, ejercicio...');

  return (
    <div data-testid="music-toolbar" className="flex shrink-0 flex-col gap-[6px] border-0 border-b-[0.5px] border-solid border-border px-[12px] py-[8px]">
      <div data-testid="music-toolbar-controls" className="flex flex-wrap items-center gap-[6px]">
        {viewModes.map((v) => (
          <ViewButton
            key={v.mode}
            active={viewMode === v.mode}
            title={t(v.key, v.text)}
            onClick={() => props.onChangeView(v.mode)}
          >
            {icon(v.icon)}
            <span>{t(v.key, v.text)}</span>
          </ViewButton>
        ))}

        <div className="flex h-[30px] min-w-[160px] flex-auto items-center gap-[6px] rounded-[7px] border-[0.5px] border-solid border-border-md px-[8px]">
          {icon('ti-search', 14, { color: 'var(--color-text-muted)' })}
          <input
            ref={input}
            data-testid="music-search"
            type="text"
            value={searchText}
            placeholder={placeholder}
            onChange={(event) => type(event.target.value)}
            className="min-w-0 flex-auto border-0 text-[12px]"
            // As wide as the placeholder, which the row wraps to keep whole.
            style={{ width: `${placeholder.length}ch` }}
          />
          {searchText !== '' && (
            <button
              type="button"
              data-testid="music-search-clear"
              title={t('common.close', 'Cerrar')}
              onClick={clear}
              className="flex items-center border-0 bg-transparent p-0 text-text-muted"
            >
              {icon('ti-x', 13)}
            </button>
          )}
        </div>

        <ChoiceDropdown
          testId="collection-filter"
          iconName="ti-folder"
          label={t('music.coleccion', 'Colección')}
          choices={props.collectionChoices}
          chosen={props.collectionIds}
          onToggle={props.onToggleCollection}
        />
        <ChoiceDropdown
          testId="folder-filter"
          iconName="ti-folder-user"
          label={t('music.carpetas', 'Carpetas')}
          choices={props.folderChoices}
          chosen={props.folderIds}
          onToggle={props.onToggleFolder}
        />

        <MarkFilter
          testId="filter-star"
          on={props.star}
          label={favoriteName1}
          color={STAR_COLOR}
          background={STAR_BACKGROUND}
          iconName={props.star ? 'ti-star-filled' : 'ti-star'}
          onClick={props.onToggleStar}
        />
        <MarkFilter
          testId="filter-heart"
          on={props.heart}
          label={favoriteName2}
          color={HEART_COLOR}
          background={HEART_BACKGROUND}
          iconName={props.heart ? 'ti-heart-filled' : 'ti-heart'}
          onClick={props.onToggleHeart}
        />

        {showClearFilters && (
          <button
            type="button"
            data-testid="clear-filters"
            title={t('music.limpiar_filtros', 'Limpiar filtros')}
            onClick={() => {
              cancelWait();
              props.onClearFilters();
            }}
            className={`${barButton} border-border-md bg-transparent text-text-muted`}
          >
            {icon('ti-filter-off')}
          </button>
        )}
      </div>

      {settingsLoaded && (
        <div data-testid="quick-tags" className="flex flex-wrap items-center gap-[4px]">
          {tags.map((tag, position) => {
            const blank = tag.trim() === '';
            const active = !blank && tag === searchText;
            return (
              <button
                key={position}
                type="button"
                data-testid="quick-tag"
                disabled={blank}
                title={blank ? t('music.tag_sin_configurar', 'Sin configurar') : tag}
                onClick={blank ? undefined : () => chooseTag(tag)}
                className={`h-[22px] rounded-[6px] border-[0.5px] border-solid px-[8px] text-[11px] ${
                  active ? 'border-primary bg-primary text-white' : 'border-border-md bg-transparent text-text-muted'
                }`}
              >
                {blank ? '—' : tag}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
