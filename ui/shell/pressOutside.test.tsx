// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { usePressOutside } from './pressOutside';

function Box({ active, onOutside }: { active: boolean; onOutside: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  usePressOutside(box, onOutside, active);
  return (
    <div>
      <div ref={box} data-testid="box">
        <button type="button">inside</button>
      </div>
      <button type="button">outside</button>
    </div>
  );
}

describe('usePressOutside', () => {
  afterEach(cleanup);

  it.each([
    { where: 'outside', active: true, calls: 1 },
    { where: 'inside', active: true, calls: 0 },
    { where: 'outside', active: false, calls: 0 },
  ])('a press $where while active=$active calls $calls time(s)', ({ where, active, calls }) => {
    let count = 0;
    render(<Box active={active} onOutside={() => (count += 1)} />);
    fireEvent.mouseDown(screen.getByText(where));
    expect(count).toBe(calls);
  });

  it('calls the latest callback given, and nothing once unmounted', () => {
    const called: string[] = [];
    const view = render(<Box active onOutside={() => called.push('first')} />);
    view.rerender(<Box active onOutside={() => called.push('second')} />);
    fireEvent.mouseDown(screen.getByText('outside'));
    view.unmount();
    fireEvent.mouseDown(document.body);
    expect(called).toEqual(['second']);
  });
});
