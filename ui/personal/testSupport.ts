// Writes small tagged audio files with ffmpeg for the personal library's tests.
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { encodeSong } from '../../tools/samplemusic/encode';

export interface TestSong {
  title?: string | null;
  artist?: string | null;
  seconds?: number;
}

/** Writes a tone of a few seconds at `path` (MP3 or M4A by its extension), tagged as given. */
export async function writeTestSong(path: string, song: TestSong = {}): Promise<void> {
  mkdirSync(dirname(path), { recursive: true });
  await encodeSong(
    {
      id: 0,
      ubicacion: '',
      relativePath: '',
      format: path.toLowerCase().endsWith('.m4a') ? 'm4a' : 'mp3',
      seconds: song.seconds ?? 2,
      frequency: 440,
      title: song.title ?? null,
      artist: song.artist ?? null,
    },
    path,
  );
}
