// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { titleWhenCut } from './titleWhenCut';

// jsdom lays nothing out: each case gives the element the sizes a real layout would.
function sized(scrollWidth: number, clientWidth: number): HTMLElement {
  const element = screen.getByTestId('text');
  Object.defineProperty(element, 'scrollWidth', { configurable: true, value: scrollWidth });
  Object.defineProperty(element, 'clientWidth', { configurable: true, value: clientWidth });
  return element;
}

describe('titleWhenCut', () => {
  it('titles a cut text with its whole text, and only while it is cut', () => {
    const name = 'Clase Ñandú walk (copia)';
    render(
      <span data-testid="text" className="truncate" onMouseEnter={(event) => titleWhenCut(event, name)}>
        {name}
      </span>,
    );
    const cases: Array<[number, number, string | null]> = [
      [240, 120, name], // cut
      [120, 120, null], // fits exactly
      [80, 120, null], // room to spare
      [121, 120, name], // cut by one pixel
    ];
    for (const [scrollWidth, clientWidth, title] of cases) {
      const element = sized(scrollWidth, clientWidth);
      fireEvent.mouseEnter(element);
      expect(element.getAttribute('title'), `${scrollWidth}/${clientWidth}`).toBe(title);
    }
  });
});
