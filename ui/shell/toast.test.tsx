// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hideToast, showToast, showToastUntilNext, Toast } from './toast';

function shown(): { text: string; type: string | null } | null {
  const node = screen.queryByRole('status');
  return node === null ? null : { text: node.textContent ?? '', type: node.getAttribute('data-toast-type') };
}

describe('the toast', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(<Toast />);
  });
  afterEach(() => {
    act(() => hideToast());
    cleanup();
    vi.useRealTimers();
  });

  it('shows a message as "info" for 3,000 ms', () => {
    act(() => showToast('Guardado'));
    expect(shown()).toEqual({ text: 'Guardado', type: 'info' });
    act(() => vi.advanceTimersByTime(2999));
    expect(shown()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBeNull();
  });

  it('replaces a toast at once and gives the new one its full 3,000 ms', () => {
    act(() => showToast('primero'));
    act(() => vi.advanceTimersByTime(2000));
    act(() => showToast('segundo', 'error'));
    expect(shown()).toEqual({ text: 'segundo', type: 'error' });
    // The first toast's timer would have fired here; it must not hide the second one.
    act(() => vi.advanceTimersByTime(2999));
    expect(shown()).toEqual({ text: 'segundo', type: 'error' });
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBeNull();
  });

  it('keeps a toast without timer until the next one', () => {
    act(() => showToast('antes'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => showToastUntilNext('Realizando resguardo automático de los datos en la nube'));
    act(() => vi.advanceTimersByTime(10 * 60_000));
    expect(shown()?.text).toBe('Realizando resguardo automático de los datos en la nube');

    act(() => showToast('Respaldado OK'));
    expect(shown()).toEqual({ text: 'Respaldado OK', type: 'info' });
    act(() => vi.advanceTimersByTime(3000));
    expect(shown()).toBeNull();
  });
});
