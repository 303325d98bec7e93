// Small up-and-down pickers of the play schedule dialog: a number within bounds and a choice
// along a list. Each shows its value between an up and a down chevron.
import type { ReactNode } from 'react';
import { useTranslation } from '../i18n';

interface FrameProps {
  label: string;
  labelSize: number;
  testId?: string;
  canUp: boolean;
  canDown: boolean;
  onUp: () => void;
  onDown: () => void;
  children: ReactNode;
}

function SpinnerFrame({ label, labelSize, testId, canUp, canDown, onUp, onDown, children }: FrameProps) {
  const { t } = useTranslation();
  const chevron = (name: string, title: string, enabled: boolean, onClick: () => void) => (
    <button
      type="button"
      title={title}
      aria-label={`${label}: ${title}`}
      disabled={!enabled}
      onClick={onClick}
      className="flex h-[20px] w-[36px] items-center justify-center rounded-[5px] border-0 bg-transparent text-text-muted hover:bg-border"
    >
      <i className={`ti ${name} text-[14px] leading-none`} aria-hidden="true" />
    </button>
  );
  return (
    <div className="flex flex-col items-center gap-[2px]" data-testid={testId}>
      <span className="text-text-muted" style={{ fontSize: labelSize }}>
        {label}
      </span>
      {chevron('ti-chevron-up', t('schedule.subir', 'Subir'), canUp, onUp)}
      <span
        data-testid={testId ? `${testId}-value` : undefined}
        className="min-w-[36px] text-center font-semibold text-text"
      >
        {children}
      </span>
      {chevron('ti-chevron-down', t('schedule.bajar', 'Bajar'), canDown, onDown)}
    </div>
  );
}

export interface NumberSpinnerProps {
  label: string;
  labelSize: number;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  testId?: string;
}

/** A whole number stepped by 1 within `min` and `max`. */
export function NumberSpinner({ label, labelSize, value, min, max, onChange, testId }: NumberSpinnerProps) {
  return (
    <SpinnerFrame
      label={label}
      labelSize={labelSize}
      testId={testId}
      canUp={value < max}
      canDown={value > min}
      onUp={() => onChange(Math.min(max, value + 1))}
      onDown={() => onChange(Math.max(min, value - 1))}
    >
      {value}
    </SpinnerFrame>
  );
}

export interface ChoiceSpinnerProps {
  label: string;
  labelSize: number;
  choices: readonly number[];
  index: number;
  onChange: (index: number) => void;
  testId?: string;
}

/** One of a list of values; it stops at both ends of the list. */
export function ChoiceSpinner({ label, labelSize, choices, index, onChange, testId }: ChoiceSpinnerProps) {
  const last = choices.length - 1;
  return (
    <SpinnerFrame
      label={label}
      labelSize={labelSize}
      testId={testId}
      canUp={index < last}
      canDown={index > 0}
      onUp={() => onChange(Math.min(last, index + 1))}
      onDown={() => onChange(Math.max(0, index - 1))}
    >
      {choices[index] ?? 0}
    </SpinnerFrame>
  );
}
