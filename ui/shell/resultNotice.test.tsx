// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/setup';
import { ResultNotice, useResultNotice } from './resultNotice';

const state = () => {
  const { visible, message, type } = useResultNotice.getState();
  return { visible, message, type };
};

describe('useResultNotice', () => {
  afterEach(() => useResultNotice.setState({ visible: false, message: '', type: 'ok' }));

  it('starts hidden, replaces on show and keeps the last message on hide', () => {
    expect(state()).toEqual({ visible: false, message: '', type: 'ok' });
    const { show, hide } = useResultNotice.getState();
    const steps: Array<[() => void, ReturnType<typeof state>]> = [
      [() => show('Mail enviado', 'ok'), { visible: true, message: 'Mail enviado', type: 'ok' }],
      [() => show('No se pudo enviar', 'error'), { visible: true, message: 'No se pudo enviar', type: 'error' }],
      [() => hide(), { visible: false, message: 'No se pudo enviar', type: 'error' }],
      [() => hide(), { visible: false, message: 'No se pudo enviar', type: 'error' }],
      [() => show('Otra vez', 'ok'), { visible: true, message: 'Otra vez', type: 'ok' }],
    ];
    for (const [step, expected] of steps) {
      step();
      expect(state()).toEqual(expected);
    }
  });
});

describe('ResultNotice', () => {
  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  afterEach(() => {
    cleanup();
    useResultNotice.setState({ visible: false, message: '', type: 'ok' });
  });

  it('shows the message with its icon and closes only from the overlay or the button', () => {
    render(<ResultNotice />);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    act(() => useResultNotice.getState().show('El mail no salió', 'error'));
    const card = screen.getByRole('alertdialog');
    expect(card.textContent).toContain('El mail no salió');
    expect(card.querySelector('.ti-alert-triangle')).not.toBeNull();
    expect(card.querySelector('.ti-circle-check')).toBeNull();

    // A press inside the card keeps it open; a press on the overlay closes it.
    fireEvent.mouseDown(screen.getByText('El mail no salió'));
    expect(useResultNotice.getState().visible).toBe(true);
    fireEvent.mouseDown(screen.getByTestId('result-notice-overlay'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(useResultNotice.getState().message).toBe('El mail no salió');

    act(() => useResultNotice.getState().show('Mail enviado', 'ok'));
    expect(screen.getByRole('alertdialog').querySelector('.ti-circle-check')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Aceptar' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(state()).toEqual({ visible: false, message: 'Mail enviado', type: 'ok' });
  });
});
