// A rounded bar on the border colour, filled to `value` per cent (clamped to 0..100), eased.
export interface ProgressBarProps {
  value: number;
  height?: number;
  color?: string;
}

export function ProgressBar({ value, height = 8, color = '#E2A04B' }: ProgressBarProps) {
  const width = Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={width}
      className="w-full overflow-hidden rounded-full bg-border-md"
      style={{ height }}
    >
      <div
        data-testid="progress-fill"
        className="h-full rounded-full"
        style={{ width: `${width}%`, background: color, transition: 'width 300ms ease' }}
      />
    </div>
  );
}
