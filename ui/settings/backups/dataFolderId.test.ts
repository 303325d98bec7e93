// What "data_folder.json" says to the folder that reads it, with the path rules of both systems
// and the computer it was made on.
import { describe, expect, it } from 'vitest';
import { readFolderIdRecord, type FolderPlace } from './dataFolderId';

const id = '3f9a0c1b2d4e';
const record = (value: unknown) => JSON.stringify(value);
const machine = 'a1'.repeat(32);
const other = 'b2'.repeat(32);
const on = (folder: string, separator = '/', here = machine): FolderPlace => ({ folder, separator, machine: here });
const own = { state: 'own', id, machineKept: true } as const;

describe('readFolderIdRecord', () => {
  it.each<[string, string, FolderPlace, ReturnType<typeof readFolderIdRecord>]>([
    ['this folder', record({ id, path: '/home/ana/.local/share/kir', machine }), on('/home/ana/.local/share/kir'), own],
    ['this folder, with a final separator', record({ id, path: '/home/ana/.local/share/kir/', machine }), on('/home/ana/.local/share/kir'), own],
    ['another user', record({ id, path: '/home/ana/.local/share/kir', machine }), on('/home/bruno/.local/share/kir'), { state: 'elsewhere' }],
    ['case tells Linux folders apart', record({ id, path: '/home/Ana/kir', machine }), on('/home/ana/kir'), { state: 'elsewhere' }],
    ['Windows, another case', record({ id, path: 'C:\\Users\\Ana\\AppData\\Roaming\\kir', machine }), on('c:\\users\\ana\\AppData\\Roaming\\kir', '\\'), own],
    ['Windows, another drive', record({ id, path: 'C:\\Users\\Ana\\kir', machine }), on('D:\\Users\\Ana\\kir', '\\'), { state: 'elsewhere' }],
    ['the same path on another computer', record({ id, path: '/home/ana/kir', machine }), on('/home/ana/kir', '/', other), { state: 'elsewhere' }],
    ['Windows, the same path on another computer', record({ id, path: 'C:\\Users\\Ana\\kir', machine }), on('C:\\Users\\Ana\\kir', '\\', other), { state: 'elsewhere' }],
    ['made where the computer had an identity, read where it has none', record({ id, path: '/d', machine }), on('/d', '/', ''), { state: 'elsewhere' }],
    ['made where the computer had none, read where it has one', record({ id, path: '/d', machine: '' }), on('/d'), { state: 'elsewhere' }],
    ['no identity on either side', record({ id, path: '/d', machine: '' }), on('/d', '/', ''), own],
    ['no computer named (an older file): the path alone', record({ id, path: '/d' }), on('/d'), { state: 'own', id, machineKept: false }],
    ['no computer named, another path', record({ id, path: '/e' }), on('/d'), { state: 'elsewhere' }],
    ['a computer that is no text', record({ id, path: '/d', machine: 7 }), on('/d'), { state: 'unreadable' }],
    ['no path (an older file)', record({ id }), on('/d'), { state: 'elsewhere' }],
    ['a path that is no text', record({ id, path: 7, machine }), on('/d'), { state: 'elsewhere' }],
    ['cut short', '{"id":"3f9a', on('/d'), { state: 'unreadable' }],
    ['empty', '', on('/d'), { state: 'unreadable' }],
    ['an array', record([id]), on('/d'), { state: 'unreadable' }],
    ['null', 'null', on('/d'), { state: 'unreadable' }],
    ['an id of another form', record({ id: 'ABCDEF012345', path: '/d', machine }), on('/d'), { state: 'unreadable' }],
  ])('%s', (_title, text, here, expected) => {
    expect(readFolderIdRecord(text, here)).toEqual(expected);
  });
});
