// @vitest-environment jsdom
// The font family buttons: each label is drawn in the family it chooses, "Sistema" in the system
// font stack.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fontFamilies } from '../../styles/theme';
import { AppearanceCard } from './AppearanceCard';

describe('appearance card', () => {
  afterEach(cleanup);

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
