// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { initI18n } from '../i18n/setup';
import { ExportMissingFilesModal } from './ExportMissingFilesModal';
import { ExportSavedModal } from './ExportSavedModal';
import { catalogueItem, personalItem } from './testSupport';

describe('the export dialogs', () => {
  beforeAll(async () => {
    await initI18n();
    await i18n.changeLanguage('es');
  });
  afterEach(() => cleanup());

  it('lists the missing songs and lets the copy go on without them or stop', () => {
    const onContinuar = vi.fn();
    const onCancelar = vi.fn();
    const missing = [
      { item: catalogueItem({ id: 1, songOrder: 12, song: 'Vals', artist: 'Ana' }), expectedPath: '/m/P3/M01/55.mp3' },
      { item: personalItem({ id: -2, songOrder: null, nombre: 'Mío' }), expectedPath: '/home/ana/mio.ogg' },
      { item: catalogueItem({ id: 3, songOrder: 3 }), expectedPath: '' },
    ];
    render(<ExportMissingFilesModal isOpen missing={missing} onContinuar={onContinuar} onCancelar={onCancelar} />);
    expect(screen.getByRole('dialog', { name: 'Archivos no encontrados' })).toBeTruthy();
    expect(screen.getByTestId('export-missing-count').textContent).toBe('3 archivos no encontrados');
    const entries = [...screen.getByTestId('export-missing-list').querySelectorAll('li')].map((li) =>
      [...li.children].map((child) => child.textContent),
    );
    expect(entries).toEqual([
      ['12  Vals - Ana', '/m/P3/M01/55.mp3'],
      ['0  Mío', '/home/ana/mio.ogg'],
      ['3  —', ''],
    ]);
    expect(screen.getByTestId('export-missing-modal-overlay').style.background).toBe('rgba(0, 0, 0, 0.5)');
    fireEvent.click(screen.getByText('Continuar sin ellos'));
    expect(onContinuar).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText('Cancelar'));
    fireEvent.mouseDown(screen.getByTestId('export-missing-modal-overlay'));
    expect(onCancelar).toHaveBeenCalledTimes(2);
  });

  it('tells where the session went and how many songs it holds', () => {
    const onCerrar = vi.fn();
    const { rerender } = render(<ExportSavedModal isOpen destFolder="/home/ana/Clase" copiados={4} onCerrar={onCerrar} />);
    expect(screen.getByRole('dialog', { name: 'Sesión guardada' })).toBeTruthy();
    expect(screen.getByTestId('export-saved-folder').textContent).toBe('/home/ana/Clase');
    expect(screen.getByTestId('export-saved-count').textContent).toBe('4 temas copiados');
    expect(screen.getByTestId('export-saved-modal-overlay').style.background).toBe('rgba(0, 0, 0, 0.5)');
    rerender(<ExportSavedModal isOpen destFolder="/home/ana" copiados={4} mensajeCopiados="4 temas incluidos" onCerrar={onCerrar} />);
    expect(screen.getByTestId('export-saved-count').textContent).toBe('4 temas incluidos');
    fireEvent.click(screen.getByText('Aceptar'));
    fireEvent.mouseDown(screen.getByTestId('export-saved-modal-overlay'));
    expect(onCerrar).toHaveBeenCalledTimes(2);
    rerender(<ExportSavedModal isOpen={false} destFolder="/home/ana" copiados={4} onCerrar={onCerrar} />);
    expect(screen.queryByTestId('export-saved-modal')).toBeNull();
  });
});
