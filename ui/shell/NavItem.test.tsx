// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NavItem } from './NavItem';

afterEach(cleanup);

describe('NavItem badge', () => {
  it.each([
    { count: 0, text: null, label: null },
    { count: -3, text: null, label: null },
    { count: 1, text: '1', label: '1 sin leer' },
    { count: 999, text: '999', label: '999 sin leer' },
    { count: 1000, text: '999+', label: '1000 sin leer' },
    { count: 1500, text: '999+', label: '1500 sin leer' },
  ])('count $count shows $text', ({ count, text, label }) => {
    render(<NavItem icon="ti-books" count={count} label="Biblioteca" onClick={() => {}} isActive={false} />);
    const badge = screen.queryByTestId('nav-badge');
    if (text === null) {
      expect(badge).toBeNull();
      return;
    }
    expect(badge?.textContent).toBe(text);
    expect(badge?.getAttribute('aria-label')).toBe(label);
  });

  it('calls onClick and shows the label as its tooltip', () => {
    const onClick = vi.fn();
    render(<NavItem icon="ti-link" count={0} label="Enlaces" onClick={onClick} isActive />);
    const button = screen.getByRole('button', { name: 'Enlaces' });
    expect(button.getAttribute('title')).toBe('Enlaces');
    expect(button.getAttribute('aria-current')).toBe('page');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
