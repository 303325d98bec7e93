import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under Xvfb, driven through WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    // One program at a time: it reaches the development server on its compiled-in port.
    maxWorkers: 1,
    fileParallelism: false,
  },
});
