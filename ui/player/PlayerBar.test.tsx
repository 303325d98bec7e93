// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Howl } from 'howler';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MusicItem } from '../music/types';
import { howlHolder } from './howlHolder';
import { useEngineFlags } from './playerFades';
import { initialPlayerFields, usePlayerStore } from './playerStore';
import { PlayerBar } from './PlayerBar';

const row = (fields: Partial<MusicItem>): MusicItem =>
  ({ id: 1, nombre: 'Tema', ejercicio: 'Ejercicio', interprete: 'Intérprete', duracion: '03:00', ...fields }) as MusicItem;

// A loaded audio for the controls to act on. The bar only pauses, plays, seeks and releases it;
// the engine's own tests cover real loads, and jsdom has no media playback.
function loadedAudio(playing: boolean) {
  const audio = {
    playing: vi.fn(() => playing),
    pause: vi.fn(),
    play: vi.fn(),
    seek: vi.fn(),
    volume: vi.fn(() => 0.5),
    unload: vi.fn(),
  };
  howlHolder.setHowl(audio as unknown as Howl);
  return audio;
}

const text = (testId: string) => screen.getByTestId(testId).textContent;
const button = (title: string) => screen.getByTitle(title) as HTMLButtonElement;
const slider = () => screen.getByRole('slider') as HTMLInputElement;

describe('PlayerBar', () => {
  beforeEach(() => {
    usePlayerStore.setState({ ...initialPlayerFields });
    useEngineFlags.setState({ manualFadeOutActive: false, shownVolume: null });
  });
  afterEach(() => {
    cleanup();
    howlHolder.setHowl(null);
    vi.restoreAllMocks();
  });

  it.each<[string, number | null, number | null, string, string, string]>([
    ['a length that reads as NaN', 30, Number.NaN, '0:30', '-0:00', '100%'],
    ['NaN with no position', 0, Number.NaN, '0:00', '-0:00', '0%'],
    ['no length yet', null, null, '0:00', '-0:00', '0%'],
    ['a position within the length', 75, 300, '1:15', '-3:45', '25%'],
    ['a position past the length', 320, 300, '5:20', '-0:00', '100%'],
  ])('shows %s', (_label, progress, duration, position, remaining, width) => {
    usePlayerStore.setState({ currentProgress: progress, currentDuration: duration });
    render(<PlayerBar />);
    expect(text('player-position')).toBe(position);
    expect(text('player-remaining')).toBe(remaining);
    expect(screen.getByTestId('player-progress-fill').style.width).toBe(width);
  });

  it('shows the selected row before anything was played and plays it', () => {
    const selected = row({ nombre: 'Elegido', interprete: '' });
    usePlayerStore.setState({ selectedItem: selected });
    render(<PlayerBar />);
    expect(screen.getByTestId('player-song').textContent).toBe('EjercicioElegido—');
    fireEvent.click(button('Reproducir'));
    expect(usePlayerStore.getState()).toMatchObject({ currentItem: selected, playRequestId: 1 });
  });

  it('labels the play button by the status and holds it while loading', () => {
    usePlayerStore.setState({ currentItem: row({}), currentStatus: 'playing' });
    render(<PlayerBar />);
    const audio = loadedAudio(true);
    fireEvent.click(button('Pausar'));
    expect(audio.pause).toHaveBeenCalledTimes(1);
    act(() => usePlayerStore.setState({ currentStatus: 'loading' }));
    expect(button('Reproducir').disabled).toBe(true);
    act(() => usePlayerStore.setState({ currentStatus: 'paused' }));
    audio.playing.mockReturnValue(false);
    fireEvent.click(button('Reproducir'));
    expect(audio.play).toHaveBeenCalledTimes(1);
  });

  it('disables the fade-out button while a fade-out runs', () => {
    useEngineFlags.setState({ manualFadeOutActive: true });
    render(<PlayerBar />);
    expect(button('Fade out').disabled).toBe(true);
    expect(button('Fade out').style.opacity).toBe('0.4');
    act(() => useEngineFlags.setState({ manualFadeOutActive: false }));
    expect(button('Fade out').disabled).toBe(false);
  });

  it('shows the level a fade holds the volume at, then the volume again', () => {
    usePlayerStore.setState({ appVolume: 0.6 });
    render(<PlayerBar />);
    act(() => useEngineFlags.setState({ shownVolume: 0.354 }));
    expect(slider().value).toBe('35');
    expect(text('player-volume')).toBe('35');
    act(() => useEngineFlags.setState({ shownVolume: 0 }));
    expect(slider().value).toBe('0');
    act(() => useEngineFlags.setState({ shownVolume: null }));
    expect(slider().value).toBe('60');
    expect(text('player-volume')).toBe('60');
    // Muted, the slider reads 0 whatever a fade holds.
    act(() => useEngineFlags.setState({ shownVolume: 0.3 }));
    fireEvent.click(button('Silenciar'));
    expect(slider().value).toBe('0');
  });

  it('reads 0 while muted and ends the mute when the slider moves up', () => {
    usePlayerStore.setState({ appVolume: 0.6 });
    render(<PlayerBar />);
    expect(slider().value).toBe('60');
    fireEvent.click(button('Silenciar'));
    expect(slider().value).toBe('0');
    expect(text('player-volume')).toBe('0');
    fireEvent.change(slider(), { target: { value: '30' } });
    expect(usePlayerStore.getState()).toMatchObject({ isMuted: false, appVolume: 0.3 });
    expect(text('player-volume')).toBe('30');
    expect(button('Silenciar').querySelector('i')?.classList.contains('ti-volume')).toBe(true);
    expect(screen.queryByTitle('Activar sonido')).toBeNull();
  });

  it('shows continuous play by the opacity of its icon', () => {
    render(<PlayerBar />);
    const iconOf = () => button('Reproducción continua').querySelector('i') as HTMLElement;
    expect(iconOf().style.opacity).toBe('0.25');
    fireEvent.click(button('Reproducción continua'));
    expect(usePlayerStore.getState().repeatMode).toBe('all');
    expect(iconOf().style.opacity).toBe('1');
  });

  it.each<[string, Partial<typeof initialPlayerFields>, number, string]>([
    ['a 12 s song', { currentDuration: 12 }, 6, '0:06'],
    ['a range from 60 s to 120 s', { currentDuration: 60, parcialEnabled: true, parcialStart: 60, parcialEnd: 120 }, 80, '0:20'],
    ['a NaN length', { currentDuration: Number.NaN }, 0, '0:00'],
  ])('jumps to second 20 of %s', (_label, fields, seekTo, shown) => {
    usePlayerStore.setState({ ...fields, currentItem: row({}), currentStatus: 'playing' });
    render(<PlayerBar />);
    const audio = loadedAudio(true);
    fireEvent.click(button('Ir al segundo 20'));
    expect(audio.seek).toHaveBeenCalledWith(seekTo);
    expect(text('player-position')).toBe(shown);
  });

  it('seeks to where the progress bar is clicked', () => {
    usePlayerStore.setState({ currentDuration: 60, parcialEnabled: true, parcialStart: 60, currentItem: row({}) });
    render(<PlayerBar />);
    const audio = loadedAudio(true);
    const bar = screen.getByTestId('player-progress');
    vi.spyOn(bar, 'getBoundingClientRect').mockReturnValue({ left: 100, width: 200 } as DOMRect);
    fireEvent.click(bar, { clientX: 150 });
    expect(audio.seek).toHaveBeenLastCalledWith(75);
    expect(usePlayerStore.getState().currentProgress).toBe(15);
    fireEvent.click(bar, { clientX: 900 });
    expect(audio.seek).toHaveBeenLastCalledWith(120);
  });

  it('releases a loaded audio at once on Stop when nothing plays and goes idle', async () => {
    usePlayerStore.setState({ currentItem: row({}), currentStatus: 'paused', currentProgress: 40 });
    render(<PlayerBar />);
    const audio = loadedAudio(false);
    await act(async () => {
      fireEvent.click(button('Stop'));
    });
    expect(audio.unload).toHaveBeenCalledTimes(1);
    expect(howlHolder.getHowl()).toBeNull();
    expect(usePlayerStore.getState()).toMatchObject({ currentStatus: null, currentProgress: 0 });
  });
});
