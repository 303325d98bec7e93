// One section of the settings screen: a rounded card with a small upper-case title.
import type { ReactNode } from 'react';

export function SettingsCard({ title, testId, children }: { title: string; testId: string; children: ReactNode }) {
  return (
    <section data-testid={testId} className="rounded-[12px] bg-card-bg p-[16px]">
      <h3 className="mb-[12px] text-[11px] font-semibold uppercase tracking-[0.06em] text-text-muted">{title}</h3>
      {children}
    </section>
  );
}

export const cardButton =
  'rounded-[7px] border-[0.5px] border-solid border-border-md bg-surface px-[12px] py-[6px] text-[12px] text-text disabled:opacity-50';
export const fieldClass =
  'rounded-[6px] border-[0.5px] border-solid border-border-md bg-surface-2 px-[8px] py-[5px] text-[12px] text-text';
