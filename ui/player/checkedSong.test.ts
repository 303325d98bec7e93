import { describe, expect, it } from 'vitest';
import { keepCheckedSong, letGoKeptSong, takeCheckedSong } from './checkedSong';

describe('the checked song', () => {
  it('serves the next load of the same path once, and no other path', () => {
    const bytes = { url: null, bytes: new Uint8Array([1, 2, 3]) };
    keepCheckedSong('/m/a.mp3', bytes);
    expect(takeCheckedSong('/m/a.mp3')).toBe(bytes);
    expect(takeCheckedSong('/m/a.mp3')).toBeNull();

    keepCheckedSong('/m/a.mp3', bytes);
    expect(takeCheckedSong('/m/b.mp3')).toBeNull();
    expect(takeCheckedSong('/m/a.mp3')).toBeNull(); // let go by the load of another song

    const url = { url: 'file:///m/b.mp3', bytes: null };
    keepCheckedSong('/m/a.mp3', bytes);
    keepCheckedSong('/m/b.mp3', url);
    expect(takeCheckedSong('/m/b.mp3')).toBe(url);

    keepCheckedSong('/m/a.mp3', bytes);
    letGoKeptSong();
    expect(takeCheckedSong('/m/a.mp3')).toBeNull();
  });
});
