// What a second process sees of the live "app.db" while the program runs, for the tests of the
// copies: Python (a process of its own) asks the kernel who holds SQLite's read lock on the file,
// reads the table `nota` through its own SQLite, closes, and looks again. While the program holds
// its lock, that closing leaves the program's write-ahead log in place.
import { execFileSync } from 'node:child_process';

export interface LiveFileState {
  /** The process holding the lock on the file's shared range (0 when none does). */
  lockHolder: number;
  /** Whether "app.db-wal" is there before and after the second process's connection. */
  walBefore: boolean;
  walAfter: boolean;
  /** The texts of `nota` as the second process reads them. */
  notes: string[];
}

const SCRIPT = `
import fcntl, json, os, sqlite3, struct, sys
path = sys.argv[1]
def holder():
    fd = os.open(path, os.O_RDONLY)
    try:
        # struct flock: short l_type, short l_whence, off_t l_start, off_t l_len, pid_t l_pid
        query = struct.pack('hhqqi', fcntl.F_WRLCK, 0, 0x40000002, 510, 0)
        answer = fcntl.fcntl(fd, fcntl.F_GETLK, query + b'\\0' * 4)
        kind, _, _, _, pid = struct.unpack('hhqqi', answer[:struct.calcsize('hhqqi')])
        return 0 if kind == fcntl.F_UNLCK else pid
    finally:
        os.close(fd)
lock = holder()
before = os.path.exists(path + '-wal')
db = sqlite3.connect(path)
notes = [row[0] for row in db.execute('SELECT texto FROM nota ORDER BY rowid')]
db.close()
print(json.dumps({'lockHolder': lock, 'walBefore': before, 'walAfter': os.path.exists(path + '-wal'), 'notes': notes}))
`;

export function liveFileState(path: string): LiveFileState {
  return JSON.parse(execFileSync('python3', ['-c', SCRIPT, path], { encoding: 'utf8' })) as LiveFileState;
}
