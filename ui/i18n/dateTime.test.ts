// Dates in the local form.
import { describe, expect, it } from 'vitest';
import { formatDateTime } from './dateTime';

describe('formatDateTime', () => {
  const when = '2026-03-04T05:06:07.000Z';
  it.each([
    [undefined, ''],
    ['', ''],
    ['ayer', ''],
    [when, new Date(when).toLocaleString()],
  ])('%j reads %j', (iso, text) => {
    expect(formatDateTime(iso)).toBe(text);
  });
});
