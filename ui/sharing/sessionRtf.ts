// The session's summary as an RTF document for word processors: header data, the table of songs
// and the instructions. Every text of the session and every label is escaped, so the document is
// plain ASCII whatever the session holds.
import { translate } from '../i18n/translate';
import { invoke } from '../platform/invoke';
import type { SummaryData, SummaryLine } from './sessionEmail';

/**
 * The text escaped for RTF: backslash and braces behind a backslash; other ASCII unchanged;
 * Latin-1 letters as \'xx; everything else (the C1 controls too, which the document's code page
 * would read as other characters) as \uN? per UTF-16 unit, N signed 16-bit.
 */
export function rtfEscape(value: string | null | undefined): string {
  const text = value ?? '';
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    const ch = text[i];
    if (ch === '\\' || ch === '{' || ch === '}') out += `\\${ch}`;
    else if (unit < 128) out += ch;
    else if (unit >= 160 && unit <= 255) out += `\\'${unit.toString(16)}`;
    else out += `\\u${unit >= 0x8000 ? unit - 0x10000 : unit}?`;
  }
  return out;
}

/**
 * A year-month-day date as day/month/year. Empty stays empty; a text shorter than ten characters,
 * or whose first ten are not three parts split by hyphens, is answered as it stands.
 */
export function rtfDate(value: string | null | undefined): string {
  const text = value ?? '';
  if (text.length < 10) return text;
  const parts = text.slice(0, 10).split('-');
  if (parts.length !== 3) return text.slice(0, 10);
  const [year, month, day] = parts;
  return `${day}/${month}/${year}`;
}

const label = (key: string) => rtfEscape(translate(`sessions.guardar_rtf.${key}`));

const upper = (text: string | null | undefined) => (text ?? '').toUpperCase();

const twoDigits = (n: number) => String(n).padStart(2, '0');

function localDate(now: Date): string {
  return `${twoDigits(now.getDate())}/${twoDigits(now.getMonth() + 1)}/${now.getFullYear()}`;
}

// The table's columns end at these positions, in twips.
const CELL_EDGES = [500, 4000, 7200, 8700, 9500];
const CELL_BORDERS = '\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx';

/** One table row of already escaped cell texts. */
function tableRow(cells: string[], bold: boolean): string {
  const definitions = CELL_EDGES.map((edge) => CELL_BORDERS + edge).join('');
  const texts = cells.map((cell) => `\\pard\\intbl\\ql ${bold ? `\\b ${cell}\\b0` : cell}\\cell`).join('');
  return `\\trowd\\trgaph70\\trleft-70${definitions}${texts}\\row`;
}

/** The lines of an instruction: split at line feeds, a carriage return before one dropped. */
const instructionLines = (text: string) => text.split('\n').map((line) => line.replace(/\r$/, ''));

/**
 * The RTF document of a session: its name as the title, the date and the group, theme and
 * objective that it has, the table of songs, the instructions of the songs that have one and a
 * footer with today's date. Labels come in the interface's language.
 */
export function buildSessionRtf(sessionData: SummaryData, items: SummaryLine[], now = new Date()): string {
  const parts: string[] = [
    '{\\rtf1\\ansi\\ansicpg1252\\deff0',
    '{\\fonttbl{\\f0\\fswiss Calibri;}}',
    '{\\colortbl ;\\red128\\green128\\blue128;}',
    '\\viewkind4\\uc1\\pard\\f0\\fs22\\lang3082',
    `\\pard\\qc\\b\\fs32 ${rtfEscape(sessionData.nombre)}\\b0\\fs22\\par\\par`,
    `\\pard\\ql\\b ${label('doc_label_fecha')}\\b0  ${rtfEscape(rtfDate(sessionData.fecha))}\\par`,
  ];
  const optional: Array<[string, string]> = [
    ['doc_label_grupo', sessionData.grupo],
    ['doc_label_tematica', sessionData.tematica],
    ['doc_label_objetivo', sessionData.objetivo],
  ];
  for (const [key, value] of optional) {
    if (value) parts.push(`\\b ${label(key)}\\b0  ${rtfEscape(value)}\\par`);
  }
  parts.push('\\par', `\\pard\\ql\\b\\fs28 ${label('doc_titulo_temas')}\\b0\\fs22\\par\\par`);
  const header = ['doc_col_num', 'doc_col_ejercicio', 'doc_col_tema', 'doc_col_interprete', 'doc_col_duracion'];
  parts.push(tableRow(header.map(label), true));
  items.forEach((item, index) => {
    const texts = [upper(item.ejercicio), item.tema, item.artista, item.duracion];
    parts.push(tableRow([String(index + 1), ...texts.map(rtfEscape)], false));
  });
  parts.push('\\pard\\par');

  const withInstruction = items
    .map((item, index) => ({ item, position: index + 1 }))
    .filter(({ item }) => (item.consigna ?? '').trim() !== '');
  if (withInstruction.length > 0) {
    parts.push(`\\pard\\ql\\b\\fs28 ${label('doc_titulo_consignas')}\\b0\\fs22\\par\\par`);
    for (const { item, position } of withInstruction) {
      // A blank after each \par: a line beginning with a letter or digit would otherwise run
      // into the control word.
      parts.push(`\\pard\\ql\\b ${position}. ${rtfEscape(upper(item.ejercicio))}\\b0\\par `);
      for (const line of instructionLines(item.consigna ?? '')) parts.push(`${rtfEscape(line)}\\par `);
      parts.push('\\par');
    }
  }

  parts.push(`\\pard\\qc\\fs18\\cf1 ${label('doc_pie')} \\'b7 ${localDate(now)}\\par`, '}');
  return parts.join('');
}

/** Writes the document as the file's only content; fails with the host's error. */
export async function writeSessionRtf(document: string, path: string): Promise<void> {
  await invoke('write_file_text', { path, content: document });
}
