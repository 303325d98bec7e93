import { describe, expect, it } from 'vitest';
import { keepCheckedSong, keepSongReading, takeCheckedSong } from './checkedSong';

describe('the bytes of a checked song', () => {
  it('serve the next load of the same path once, and no other path', () => {
    const bytes = new Uint8Array([1, 2, 3]);
    keepCheckedSong('/m/a.mp3', bytes);
    expect(takeCheckedSong('/m/a.mp3')).toBe(bytes);
    expect(takeCheckedSong('/m/a.mp3')).toBeNull();

    keepCheckedSong('/m/a.mp3', bytes);
    expect(takeCheckedSong('/m/b.mp3')).toBeNull();
    expect(takeCheckedSong('/m/a.mp3')).toBeNull(); // let go by the load of another song

    keepCheckedSong('/m/a.mp3', bytes);
    keepCheckedSong('/m/b.mp3', new Uint8Array([9]));
    expect(takeCheckedSong('/m/b.mp3')).toEqual(new Uint8Array([9]));
  });

  it('keeps a checked song when a read ahead begins before its load takes it', async () => {
    const checked = new Uint8Array([1]);
    keepCheckedSong('/m/a.mp3', checked);
    keepSongReading('/m/b.mp3', Promise.resolve(new Uint8Array([2])));
    expect(takeCheckedSong('/m/a.mp3')).toBe(checked);
    // The song read ahead stays for the load of its own path.
    expect(await takeCheckedSong('/m/b.mp3')).toEqual(new Uint8Array([2]));
  });
});
