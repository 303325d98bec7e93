// Writes one sample song with ffmpeg: a quiet steady tone with soft edges, mono at a low bit rate,
// MP3 (LAME) or M4A (AAC), tagged with the song's title and performer.
import { spawn } from 'node:child_process';
import type { PlannedSong } from './songs';

/** Bumped whenever the sound or the encoding changes, so that older files are written again. */
export const ENCODING_VERSION = 1;

// Plenty for a tone, and half the work of 44.1 kHz.
const SAMPLE_RATE = 22050;
const BIT_RATE = '48k';
/** The tone's peak: 20 dB below full scale. */
const LEVEL = 0.1;
/** The peak of ffmpeg's sine source, which has no setting of its own for it. */
const SINE_SOURCE_PEAK = 1 / 8;
/** The fade at each end, in seconds (shorter for very short songs). */
const EDGE_SECONDS = 2;

/** The ffmpeg arguments that write `song` to `outFile`. */
export function ffmpegArgs(song: PlannedSong, outFile: string): string[] {
  const edge = Math.min(EDGE_SECONDS, song.seconds / 4);
  const filters = [
    `volume=${LEVEL / SINE_SOURCE_PEAK}`,
    `afade=t=in:st=0:d=${edge}`,
    `afade=t=out:st=${song.seconds - edge}:d=${edge}`,
  ].join(',');
  const tags: string[] = [];
  if (song.title) tags.push('-metadata', `title=${song.title}`);
  if (song.artist) tags.push('-metadata', `artist=${song.artist}`);
  const codec =
    song.format === 'mp3'
      ? // LAME's fastest search is more than good enough for a steady tone.
        ['-c:a', 'libmp3lame', '-b:a', BIT_RATE, '-compression_level', '9', '-id3v2_version', '3', '-f', 'mp3']
      : ['-c:a', 'aac', '-b:a', BIT_RATE, '-movflags', '+faststart', '-f', 'ipod'];
  return [
    '-nostdin',
    '-hide_banner',
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=${song.frequency}:sample_rate=${SAMPLE_RATE}:duration=${song.seconds}`,
    '-af',
    filters,
    '-ac',
    '1',
    '-threads',
    '1',
    ...tags,
    ...codec,
    outFile,
  ];
}

/** Runs ffmpeg for one song; rejects with ffmpeg's own message when it fails. */
export function encodeSong(song: PlannedSong, outFile: string, ffmpeg = 'ffmpeg'): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(ffmpeg, ffmpegArgs(song, outFile), { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk: string) => {
      if (stderr.length < 4000) stderr += chunk;
    });
    child.on('error', (error) => reject(new Error(`no se pudo ejecutar ffmpeg: ${error.message}`)));
    child.on('close', (code, signal) => {
      if (code === 0) resolve();
      else reject(new Error(`ffmpeg terminó con ${signal ?? `código ${code}`}: ${stderr.trim()}`));
    });
  });
}
