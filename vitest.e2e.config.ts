import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import { networkNamespacesAvailable, networkNamespacePool } from './tests/e2e/networkNamespacePool';

// End-to-end tests: the real program under Xvfb, driven through WebKitWebDriver. The program
// reaches the development server on its compiled-in loopback port, so files run side by side only
// where each gets a network namespace of its own (root, as on the CI machine); elsewhere one at a
// time. Each file starts a display, a driver and the program (three processes of WebKit), and the
// playback checks read the audio's own clock: one file at a time up to four cores, then one more per
// two cores, at most three. KIR_E2E_WORKERS sets the number.
const isolated = networkNamespacesAvailable();
const workers = isolated
  ? Number(process.env.KIR_E2E_WORKERS) || Math.min(3, Math.max(1, Math.floor(availableParallelism() / 2) - 1))
  : 1;

export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    // A test's first program start shares the cores with the other files' (up to 40 s of a first
    // test on eight cores): a minute left too little room on a slower machine.
    testTimeout: 120000,
    hookTimeout: 120000,
    ...(isolated ? { pool: networkNamespacePool } : {}),
    maxWorkers: workers,
    fileParallelism: workers > 1,
  },
});
