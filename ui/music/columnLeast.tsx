// What the music table's columns need at the current font and language to show their texts whole:
// each heading's text, and a length in its widest form ("0:00:00" in the widest digit). Measured
// on hidden probes drawn with the heading's and the length cell's own classes, and measured again
// whenever a probe changes size (a font that finished loading, another font size or family).
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { ColumnKey } from './musicColumns';

export type ColumnLeast = Partial<Record<ColumnKey, number>>;

export interface ColumnHeading {
  key: ColumnKey;
  text: string;
}

/** Lengths in their widest form, one per digit: which digit is widest depends on the font. */
const LENGTH_PROBES = Array.from({ length: 10 }, (_, d) => `${d}:${d}${d}:${d}${d}`);

// Whole pixels, and one more: a text measured at a fraction of a pixel must not be cut by rounding.
const wholeWidth = (element: Element) => Math.ceil(element.getBoundingClientRect().width) + 1;

const sameLeast = (a: ColumnLeast, b: ColumnLeast) => {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<ColumnKey>;
  for (const key of keys) if (a[key] !== b[key]) return false;
  return true;
};

/**
 * The least widths and the probes that measure them; the probes must be drawn inside the table
 * (they take no room and catch no pointer). `headingClass` and `lengthClass` are the classes of a
 * heading cell and a length cell, text size and padding included.
 */
export function useColumnLeast(
  headings: readonly ColumnHeading[],
  headingClass: string,
  lengthClass: string,
): { least: ColumnLeast; probes: ReactNode } {
  const box = useRef<HTMLDivElement>(null);
  const [least, setLeast] = useState<ColumnLeast>({});

  const measure = useCallback(() => {
    const element = box.current;
    if (!element) return;
    const next: ColumnLeast = {};
    for (const probe of element.querySelectorAll<HTMLElement>('[data-measure]')) {
      const key = probe.dataset.measure as ColumnKey;
      next[key] = Math.max(next[key] ?? 0, wholeWidth(probe));
    }
    setLeast((old) => (sameLeast(old, next) ? old : next));
  }, []);

  const texts = headings.map((h) => `${h.key}=${h.text}`).join('\n');
  useLayoutEffect(() => {
    measure();
  }, [measure, texts, headingClass, lengthClass]);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure());
    for (const probe of element.querySelectorAll('[data-measure]')) observer.observe(probe);
    return () => observer.disconnect();
  }, [measure, texts]);

  const probes = (
    <div ref={box} aria-hidden="true" className="pointer-events-none invisible absolute top-0 left-0 h-0 overflow-hidden">
      {headings.map((h) => (
        <span key={h.key} data-measure={h.key} className={`inline-block whitespace-nowrap ${headingClass}`}>
          {h.text}
        </span>
      ))}
      {LENGTH_PROBES.map((text) => (
        <span key={text} data-measure="duracion" className={`inline-block whitespace-nowrap ${lengthClass}`}>
          {text}
        </span>
      ))}
    </div>
  );
  return { least, probes };
}
