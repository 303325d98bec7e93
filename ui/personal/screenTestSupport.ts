// What the folders screen's tests read from the page: its toast and its collection cards.
import { screen, within } from '@testing-library/react';

export const toastText = () => screen.queryByTestId('myfolders-toast')?.textContent ?? null;
export const cardNames = () => screen.queryAllByTestId('folder-card-nombre').map((n) => n.textContent);
export const cardOf = (nombre: string) => {
  const card = screen.getAllByTestId('folder-card').find((c) => within(c).getByTestId('folder-card-nombre').textContent === nombre);
  if (!card) throw new Error(`no hay tarjeta ${nombre}`);
  return card;
};
