// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useEscapeToClose } from './escapeKey';

function Closable({ name, closed, active = true }: { name: string; closed: string[]; active?: boolean }) {
  useEscapeToClose(() => closed.push(name), active);
  return <input aria-label={name} />;
}

// A dialog that closes itself on Escape, with a menu that it may open over itself.
function DialogWithMenu({ closed }: { closed: string[] }) {
  const [open, setOpen] = useState(true);
  const [menu, setMenu] = useState(false);
  useEscapeToClose(() => {
    closed.push('dialog');
    setOpen(false);
  }, open);
  useEscapeToClose(() => {
    closed.push('menu');
    setMenu(false);
  }, menu);
  if (!open) return null;
  return (
    <button type="button" onClick={() => setMenu(true)}>
      menu
    </button>
  );
}

const escape = (init: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape', ...init });

describe('useEscapeToClose', () => {
  afterEach(cleanup);

  it.each([
    { name: 'Escape closes the one opened last only', key: 'Escape', composing: false, active: true, closed: ['second'] },
    { name: 'another key closes nothing', key: 'Enter', composing: false, active: true, closed: [] },
    { name: 'Escape within a text composition closes nothing', key: 'Escape', composing: true, active: true, closed: [] },
    { name: 'one not active is passed over', key: 'Escape', composing: false, active: false, closed: ['first'] },
  ])('$name', ({ key, composing, active, closed: expected }) => {
    const closed: string[] = [];
    render(
      <>
        <Closable name="first" closed={closed} />
        <Closable name="second" closed={closed} active={active} />
      </>,
    );
    fireEvent.keyDown(document.body, { key, isComposing: composing });
    expect(closed).toEqual(expected);
  });

  it('closes a menu opened over a dialog first, then the dialog, then nothing', () => {
    const closed: string[] = [];
    const view = render(<DialogWithMenu closed={closed} />);
    fireEvent.click(view.getByText('menu'));
    escape();
    expect(closed).toEqual(['menu']);
    escape();
    expect(closed).toEqual(['menu', 'dialog']);
    escape();
    expect(closed).toEqual(['menu', 'dialog']);
  });

  it('leaves Escape to a field that answers it itself, and listens no more once unmounted', () => {
    const closed: string[] = [];
    const view = render(
      <>
        <Closable name="dialog" closed={closed} />
        <input aria-label="rename" onKeyDown={(event) => event.key === 'Escape' && event.preventDefault()} />
      </>,
    );
    fireEvent.keyDown(view.getByLabelText('rename'), { key: 'Escape' });
    expect(closed).toEqual([]);
    fireEvent.keyDown(view.getByLabelText('dialog'), { key: 'Escape' });
    expect(closed).toEqual(['dialog']);
    view.unmount();
    escape();
    expect(closed).toEqual(['dialog']);
  });
});
