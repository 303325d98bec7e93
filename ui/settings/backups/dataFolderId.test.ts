// What "data_folder.json" says to the folder that reads it, with the path rules of both systems.
import { describe, expect, it } from 'vitest';
import { readFolderIdRecord } from './dataFolderId';

const id = '3f9a0c1b2d4e';
const record = (value: unknown) => JSON.stringify(value);

describe('readFolderIdRecord', () => {
  it.each<[string, string, string, string, ReturnType<typeof readFolderIdRecord>]>([
    ['this folder', record({ id, path: '/home/ana/.local/share/kir' }), '/home/ana/.local/share/kir', '/', { state: 'own', id }],
    ['this folder, with a final separator', record({ id, path: '/home/ana/.local/share/kir/' }), '/home/ana/.local/share/kir', '/', { state: 'own', id }],
    ['another user', record({ id, path: '/home/ana/.local/share/kir' }), '/home/bruno/.local/share/kir', '/', { state: 'elsewhere' }],
    ['case tells Linux folders apart', record({ id, path: '/home/Ana/kir' }), '/home/ana/kir', '/', { state: 'elsewhere' }],
    ['Windows, another case', record({ id, path: 'C:\\Users\\Ana\\AppData\\Roaming\\kir' }), 'c:\\users\\ana\\AppData\\Roaming\\kir', '\\', { state: 'own', id }],
    ['Windows, another drive', record({ id, path: 'C:\\Users\\Ana\\kir' }), 'D:\\Users\\Ana\\kir', '\\', { state: 'elsewhere' }],
    ['no path (an older file)', record({ id }), '/d', '/', { state: 'elsewhere' }],
    ['a path that is no text', record({ id, path: 7 }), '/d', '/', { state: 'elsewhere' }],
    ['cut short', '{"id":"3f9a', '/d', '/', { state: 'unreadable' }],
    ['empty', '', '/d', '/', { state: 'unreadable' }],
    ['an array', record([id]), '/d', '/', { state: 'unreadable' }],
    ['null', 'null', '/d', '/', { state: 'unreadable' }],
    ['an id of another form', record({ id: 'ABCDEF012345', path: '/d' }), '/d', '/', { state: 'unreadable' }],
  ])('%s', (_title, text, folder, separator, expected) => {
    expect(readFolderIdRecord(text, folder, separator)).toEqual(expected);
  });
});
