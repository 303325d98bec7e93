// @vitest-environment jsdom
// The font family buttons: each label is drawn in the family it chooses, "Sistema" in the system
// font stack. The mode is a switch that says what a click does and asks the theme store for the
// other mode.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fontFamilies } from '../../styles/theme';
import { useThemeStore } from '../../styles/themeStore';
import { AppearanceCard } from './AppearanceCard';

describe('appearance card', () => {
  const initial = useThemeStore.getState();
  afterEach(() => {
    cleanup();
    useThemeStore.setState(initial, true);
  });

  it.each([
    { mode: 'light', checked: 'false', name: 'Claro', tooltip: 'Cambiar a modo oscuro', asks: 'dark' },
    { mode: 'dark', checked: 'true', name: 'Oscuro', tooltip: 'Cambiar a modo claro', asks: 'light' },
  ] as const)('in the $mode mode the switch reads "$tooltip" and asks for $asks', ({ mode, checked, name, tooltip, asks }) => {
    // The store's own setter writes the settings file through the host, which these tests lack.
    const setMode = vi.fn(async () => undefined);
    useThemeStore.setState({ theme: { ...initial.theme, mode }, setMode });
    render(<AppearanceCard />);
    const toggle = screen.getByRole('switch');
    expect(toggle.getAttribute('aria-checked')).toBe(checked);
    expect(toggle.getAttribute('title')).toBe(tooltip);
    expect(screen.getByTestId('theme-mode-name').textContent).toBe(name);
    fireEvent.click(toggle);
    expect(setMode).toHaveBeenCalledWith(asks);
  });

  it('draws each font family button in its own family', () => {
    render(<AppearanceCard />);
    const cases: Array<[string, string]> = [
      ['Sistema', fontFamilies.system],
      ['Roboto', fontFamilies.roboto],
      ['Montserrat', fontFamilies.montserrat],
      ['Inter', fontFamilies.inter],
    ];
    for (const [label, family] of cases) {
      const button = screen.getByRole('button', { name: label });
      const probe = document.createElement('span');
      probe.style.fontFamily = family;
      expect(button.style.fontFamily, label).toBe(probe.style.fontFamily);
      expect(button.style.fontFamily, label).not.toBe('');
    }
  });
});
