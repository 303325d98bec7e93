// The fields of the song forms: a text field, a picker button that shows the chosen entry's name,
// and their labels. A required field still missing after a refused save gets a red border.
import type { ReactNode } from 'react';
import type { CatalogueOption } from './editSongTables';

export const MISSING_BORDER = '#E24B4A';

/** A field's label, with " *" after a required one. */
export const fieldLabel = (text: string, required = false) => (required ? `${text} *` : text);

const boxClass = 'w-full rounded-[7px] border-solid bg-bg px-[10px] py-[6px] text-text';

export function boxStyle(invalid: boolean, fontSize?: number) {
  return {
    borderWidth: invalid ? 1 : 0.5,
    borderColor: invalid ? MISSING_BORDER : 'var(--color-border-md)',
    fontSize,
  };
}

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-[4px]">
      <span className="text-[10px] font-semibold tracking-[0.06em] text-text-muted uppercase">{label}</span>
      {children}
    </label>
  );
}

export interface TextFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  invalid?: boolean;
  testId: string;
  fontSize?: number;
  autoFocus?: boolean;
  multiline?: boolean;
}

export function TextField({ label, value, onChange, invalid = false, testId, fontSize, autoFocus, multiline }: TextFieldProps) {
  return (
    <Labelled label={label}>
      {multiline ? (
        <textarea
          data-testid={testId}
          value={value}
          onChange={(event) => onChange(event.currentTarget.value)}
          className={`${boxClass} min-h-[64px] resize-y`}
          style={boxStyle(invalid, fontSize)}
        />
      ) : (
        <input
          data-testid={testId}
          value={value}
          maxLength={100}
          autoFocus={autoFocus}
          onChange={(event) => onChange(event.currentTarget.value)}
          className={boxClass}
          style={boxStyle(invalid, fontSize)}
        />
      )}
    </Labelled>
  );
}

/** The name of the chosen entry, or "—" when none is chosen or the list lacks it. */
export function chosenName(items: readonly CatalogueOption[], value: number | null): string {
  if (value === null) return '—';
  return items.find((item) => item.id === value)?.nombre ?? '—';
}

export interface PickerFieldProps {
  label: string;
  items: readonly CatalogueOption[];
  value: number | null;
  onOpen: () => void;
  /** Given for the optional fields that can be emptied. */
  onClear?: () => void;
  clearTitle?: string;
  invalid?: boolean;
  testId: string;
  fontSize?: number;
}

export function PickerField({ label, items, value, onOpen, onClear, clearTitle, invalid = false, testId, fontSize }: PickerFieldProps) {
  return (
    <Labelled label={label}>
      <div className="flex items-center gap-[4px]">
        <button
          type="button"
          data-testid={testId}
          onClick={onOpen}
          className={`${boxClass} flex items-center justify-between text-left`}
          style={boxStyle(invalid, fontSize)}
        >
          <span className="truncate">{chosenName(items, value)}</span>
          <i className="ti ti-chevron-down text-[12px] text-text-muted" aria-hidden="true" />
        </button>
        {onClear && (
          <button
            type="button"
            data-testid={`${testId}-clear`}
            title={clearTitle}
            onClick={onClear}
            className="flex h-[28px] w-[28px] shrink-0 items-center justify-center rounded-[6px] border-0 bg-transparent p-0 text-text-muted"
          >
            <i className="ti ti-x text-[13px]" aria-hidden="true" />
          </button>
        )}
      </div>
    </Labelled>
  );
}
