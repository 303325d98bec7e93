import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Interface tests. Tests that reach the host start the headless host (build/kir-headless).
export default defineConfig({
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx', 'tools/**/*.test.ts'],
    environment: 'node',
    setupFiles: ['ui/testing/setup.ts'],
    testTimeout: 30000,
    hookTimeout: 60000,
    // A file as often waits for its headless hosts as it computes: one worker per core (Vitest's
    // own choice leaves one core idle, half the machine on two cores).
    maxWorkers: Math.max(2, availableParallelism()),
    // The headless hosts the tests start never reach the session bus, so no test ever touches
    // the keyring of whoever runs them.
    env: { DBUS_SESSION_BUS_ADDRESS: 'disabled:' },
  },
});
