// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installContextMenuRule, useContextMenuRule } from './contextMenu';

const page = `
  <ul><li id="row"><span id="cell">Canción</span><button id="button">…</button></li></ul>
  <input id="input" />
  <textarea id="textarea">texto</textarea>
  <div id="editable" contenteditable="true"><p><b id="inside-editable">negrita</b></p></div>
  <div id="editable-empty" contenteditable=""></div>
  <div id="editable-plaintext" contenteditable="plaintext-only"></div>
  <div id="not-editable" contenteditable="false"><span id="inside-not-editable">x</span></div>
`;

/** Fires a right click on the element and tells whether the web view's menu was cancelled. */
function rightClick(target: Node): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

describe('the context menu rule', () => {
  it.each([
    ['row', true],
    ['cell', true],
    ['button', true],
    ['input', false],
    ['textarea', false],
    ['editable', false],
    ['inside-editable', false],
    ['editable-empty', false],
    ['editable-plaintext', false],
    ['not-editable', true],
    ['inside-not-editable', true],
  ])('a right click on #%s is cancelled: %s', (id, cancelled) => {
    document.body.innerHTML = page;
    const remove = installContextMenuRule(document);
    try {
      expect(rightClick(document.getElementById(id)!)).toBe(cancelled);
    } finally {
      remove();
    }
  });

  it('judges a text node by the element that holds it', () => {
    document.body.innerHTML = page;
    const remove = installContextMenuRule(document);
    try {
      expect(rightClick(document.getElementById('textarea')!.firstChild!)).toBe(false);
      expect(rightClick(document.getElementById('cell')!.firstChild!)).toBe(true);
    } finally {
      remove();
    }
  });

  it('holds while the component that installs it is mounted', () => {
    function Frame() {
      useContextMenuRule();
      return <div id="frame-row">fila</div>;
    }
    const { unmount } = render(<Frame />);
    const row = document.getElementById('frame-row')!;
    expect(rightClick(row)).toBe(true);
    unmount();
    expect(rightClick(document.body)).toBe(false);
  });
});
