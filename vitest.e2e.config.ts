import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under Xvfb, driven through WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    setupFiles: ['tests/e2e/setup.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    maxWorkers: 3,
  },
});
