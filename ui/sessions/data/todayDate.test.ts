import { afterEach, describe, expect, it, vi } from 'vitest';
import { todayDate } from './todayDate';

describe('todayDate', () => {
  const savedZone = process.env.TZ;
  afterEach(() => {
    vi.useRealTimers();
    if (savedZone === undefined) delete process.env.TZ;
    else process.env.TZ = savedZone;
  });

  it('answers the day of the local clock, not of UTC', () => {
    const cases = [
      // 22:30 of 1 May in Montevideo (UTC-3) is already 2 May in UTC.
      { zone: 'America/Montevideo', instant: '2024-05-02T01:30:00Z', expected: '2024-05-01' },
      // 19:00 of 31 December in Los Angeles (UTC-8): the year has not turned yet.
      { zone: 'America/Los_Angeles', instant: '2025-01-01T03:00:00Z', expected: '2024-12-31' },
      // East of Greenwich the local day starts first: 05:00 of 2 May in Tokyo.
      { zone: 'Asia/Tokyo', instant: '2024-05-01T20:00:00Z', expected: '2024-05-02' },
      { zone: 'UTC', instant: '2024-02-29T23:59:59Z', expected: '2024-02-29' },
      { zone: 'America/Montevideo', instant: '2024-03-09T12:00:00Z', expected: '2024-03-09' },
    ];
    for (const c of cases) {
      process.env.TZ = c.zone;
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date(c.instant));
      expect(todayDate(), `${c.zone} ${c.instant}`).toBe(c.expected);
      expect(todayDate(new Date(c.instant)), `${c.zone} ${c.instant}`).toBe(c.expected);
      vi.useRealTimers();
    }
  });
});
