// The non-empty theory texts of an exercise under their labels.
import { useTranslation } from 'react-i18next';
import type { ExerciseTheory } from './theoryFields';
import { shownTheoryEntries } from './theoryLabels';

export interface TheoryViewProps {
  teoTeoria: Partial<ExerciseTheory> | null | undefined;
  /** The text size of the values; the list font size by default. */
  fontSize?: number | string;
  emptyText?: string;
}

export function TheoryView({ teoTeoria, fontSize = 'var(--font-size-list)', emptyText = 'Sin información del ejercicio' }: TheoryViewProps) {
  const { t } = useTranslation();
  const entries = shownTheoryEntries(teoTeoria);
  if (entries.length === 0) {
    return (
      <div data-testid="theory-empty" className="py-[16px] text-center text-text-hint" style={{ fontSize: 'var(--font-size-list)' }}>
        {emptyText}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-[14px]" data-testid="theory-view">
      {entries.map((entry) => (
        <section key={entry.label} data-testid="theory-section">
          <div className="text-[9px] font-semibold tracking-[0.5px] text-primary uppercase">{t(`music.teoria_${entry.field}`, entry.label)}</div>
          <div className="whitespace-pre-wrap text-text-muted select-text" style={{ fontSize, lineHeight: 1.6 }}>
            {entry.value}
          </div>
        </section>
      ))}
    </div>
  );
}
