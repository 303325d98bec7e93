// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/setup';
import { useSettingsStore } from '../settings/SettingsStore';
import { useMusicStore } from './musicScreenState';
import { MusicToolbar, SEARCH_DELAY, type MusicToolbarProps } from './MusicToolbar';

const tags = ['Tigres', '', 'Luna', '  ', '', '', '', '', '', '', '', ''];

function renderToolbar(over: Partial<MusicToolbarProps> = {}) {
  const props: MusicToolbarProps = {
    collectionChoices: [
      { id: 10, nombre: 'Colección Diez' },
      { id: 30, nombre: 'Colección Treinta' },
    ],
    folderChoices: [],
    star: false,
    heart: false,
    collectionIds: [],
    folderIds: [],
    onSearch: vi.fn(),
    onToggleStar: vi.fn(),
    onToggleHeart: vi.fn(),
    onToggleCollection: vi.fn(),
    onToggleFolder: vi.fn(),
    onClearFilters: vi.fn(),
    onChangeView: vi.fn(),
    ...over,
  };
  render(<MusicToolbar {...props} />);
  return props;
}

describe('MusicToolbar', () => {
  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  beforeEach(() => {
    useMusicStore.setState({ searchText: '', viewMode: 'all' });
    useSettingsStore.setState({ quickSearchTags: tags, favoriteName1: 'Lindas', favoriteName2: 'Tristes', isLoaded: true });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('runs one search 300 ms after the last keystroke, and at once when cleared', () => {
    vi.useFakeTimers();
    const props = renderToolbar();
    const box = screen.getByTestId('music-search');
    for (const text of ['l', 'lu', 'lun']) {
      fireEvent.change(box, { target: { value: text } });
      act(() => vi.advanceTimersByTime(SEARCH_DELAY - 50));
    }
    expect(useMusicStore.getState().searchText).toBe('lun');
    expect(props.onSearch).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(50));
    expect(props.onSearch).toHaveBeenCalledTimes(1);
    expect(props.onSearch).toHaveBeenCalledWith('lun');

    fireEvent.change(box, { target: { value: 'luna' } });
    fireEvent.click(screen.getByTestId('music-search-clear'));
    act(() => vi.advanceTimersByTime(SEARCH_DELAY * 2));
    // The pending wait for "luna" was cancelled by the clear button.
    expect(vi.mocked(props.onSearch).mock.calls).toEqual([['lun'], ['']]);
    expect(useMusicStore.getState().searchText).toBe('');
    expect(screen.queryByTestId('music-search-clear')).toBeNull();
  });

  it('offers the quick-search tags: a filled one searches at once, a blank one does nothing', () => {
    const props = renderToolbar();
    const buttons = screen.getAllByTestId('quick-tag');
    expect(buttons.map((b) => b.textContent)).toEqual(['Tigres', '—', 'Luna', '—', ...Array(8).fill('—')]);
    expect(buttons[1]).toHaveProperty('disabled', true);
    expect(buttons[1].getAttribute('title')).toBe('Sin configurar');
    fireEvent.click(buttons[1]);
    expect(props.onSearch).not.toHaveBeenCalled();

    fireEvent.click(buttons[2]);
    expect(props.onSearch).toHaveBeenCalledWith('Luna');
    const box = screen.getByTestId('music-search') as HTMLInputElement;
    expect(box.value).toBe('Luna');
    expect(document.activeElement).toBe(box);
    expect(box.selectionStart).toBe(4);
    // The tag equal to the search text is highlighted.
    expect(screen.getAllByTestId('quick-tag')[2].className).toContain('bg-primary');
  });

  it('hides the tags until the settings are loaded', () => {
    useSettingsStore.setState({ isLoaded: false });
    renderToolbar();
    expect(screen.queryByTestId('quick-tags')).toBeNull();
  });

  it('keeps the collection list open while toggling and closes it on a press outside', () => {
    const props = renderToolbar({ collectionIds: [30] });
    expect(screen.getByTestId('collection-filter-count').textContent).toBe('1');
    fireEvent.click(screen.getByTestId('collection-filter'));
    const options = screen.getAllByTestId('collection-filter-option');
    expect(options.map((o) => [o.textContent, o.getAttribute('aria-selected')])).toEqual([
      ['Colección Diez', 'false'],
      ['Colección Treinta', 'true'],
    ]);
    fireEvent.click(options[0]);
    expect(props.onToggleCollection).toHaveBeenCalledWith(10);
    expect(screen.getByTestId('collection-filter-list')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('collection-filter-list')).toBeNull();

    // Without choices the list says so.
    fireEvent.click(screen.getByTestId('folder-filter'));
    expect(screen.getByTestId('folder-filter-list').textContent).toBe('Sin resultados');
  });

  it('labels the favourite filters with their names and shows clear-filters only while filtering', () => {
    renderToolbar();
    expect(screen.getByTestId('filter-star').getAttribute('title')).toBe('Lindas');
    expect(screen.getByTestId('filter-heart').textContent).toBe('Tristes');
    expect(screen.queryByTestId('clear-filters')).toBeNull();
    cleanup();
    const props = renderToolbar({ heart: true });
    fireEvent.click(screen.getByTestId('clear-filters'));
    expect(props.onClearFilters).toHaveBeenCalledTimes(1);
  });
});
