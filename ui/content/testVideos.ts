// Writes a small real video with ffmpeg for the video library's tests.
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Writes a one-second 64x64 video at `path` (MPEG-4 part 2 video, the container by its extension). */
export async function writeTestVideo(path: string): Promise<void> {
  mkdirSync(dirname(path), { recursive: true });
  await run('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', 'color=c=teal:s=64x64:d=1:r=10',
    '-c:v', 'mpeg4', '-pix_fmt', 'yuv420p',
    path,
  ]);
}
