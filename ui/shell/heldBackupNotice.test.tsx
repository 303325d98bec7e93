// @vitest-environment jsdom
// The notice of a held automatic backup: it tells the server backup's date (or that it has none),
// stays until it is closed ("Cerrar" or Escape), and its second button leads to the settings screen.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/setup';
import { HeldBackupNotice, useHeldBackupNotice } from './heldBackupNotice';

describe('HeldBackupNotice', () => {
  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  afterEach(() => {
    cleanup();
    useHeldBackupNotice.setState({ visible: false, fecha: '', localCopy: null });
  });

  const copied = 'Los datos de esta computadora quedaron en una copia local.';
  const notCopied = 'No se pudo hacer una copia local: los datos de esta computadora no quedaron respaldados.';
  it.each([
    ['a date', '2026-03-01T08:00:00.000Z', 'made', `La nube tiene un respaldo del ${new Date('2026-03-01T08:00:00.000Z').toLocaleString()} que no se hizo`],
    ['no date', '', 'made', 'La nube tiene un respaldo que no se hizo'],
    ['a date that does not read', 'ayer', 'made', 'La nube tiene un respaldo que no se hizo'],
    ['a date, and no copy made', '2026-03-01T08:00:00.000Z', 'failed', `La nube tiene un respaldo del ${new Date('2026-03-01T08:00:00.000Z').toLocaleString()} que no se hizo`],
    ['no date, and no copy made', '', 'failed', 'La nube tiene un respaldo que no se hizo'],
  ] as const)('with %s tells the backup, the copy as it is, and closes only when asked', (_title, fecha, localCopy, start) => {
    const openSettings = vi.fn();
    render(<HeldBackupNotice onOpenSettings={openSettings} />);
    expect(screen.queryByTestId('held-backup-notice')).toBeNull();
    act(() => useHeldBackupNotice.getState().show(fecha, localCopy));
    const text = screen.getByRole('alertdialog').textContent ?? '';
    expect(text).toContain(start);
    // The notice never says a copy was made when none was.
    expect(text.includes(copied)).toBe(localCopy === 'made');
    expect(text.includes(notCopied)).toBe(localCopy === 'failed');
    // A press on the overlay does not close it: the user has to decide.
    fireEvent.mouseDown(screen.getByTestId('held-backup-notice'));
    expect(useHeldBackupNotice.getState().visible).toBe(true);
    fireEvent.click(screen.getByText('Cerrar'));
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    expect(openSettings).not.toHaveBeenCalled();
  });

  it('Escape closes it as "Cerrar" does, and the next notice of another start answers it again', () => {
    const openSettings = vi.fn();
    render(<HeldBackupNotice onOpenSettings={openSettings} />);
    // Nothing is open: Escape does nothing (and opens nothing).
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    for (let round = 0; round < 2; round++) {
      act(() => useHeldBackupNotice.getState().show('2026-03-01T08:00:00.000Z', 'made'));
      expect(screen.getByRole('alertdialog')).toBeTruthy();
      fireEvent.keyDown(document, { key: 'Escape' });
      expect(useHeldBackupNotice.getState().visible).toBe(false);
      expect(screen.queryByTestId('held-backup-notice')).toBeNull();
    }
    expect(openSettings).not.toHaveBeenCalled();
  });

  it('"Ir a Ajustes" closes the notice and shows the settings screen', () => {
    const openSettings = vi.fn();
    useHeldBackupNotice.getState().show('2026-03-01T08:00:00.000Z', 'made');
    render(<HeldBackupNotice onOpenSettings={openSettings} />);
    fireEvent.click(screen.getByTestId('held-backup-settings'));
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    expect(openSettings).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('held-backup-notice')).toBeNull();
  });
});
