import { defineConfig } from 'vitest/config';

// The README's pictures (scripts/screenshots.sh): not part of the end-to-end suite.
export default defineConfig({
  test: {
    include: ['tests/e2e/pictures/*.pictures.ts'],
    environment: 'node',
    testTimeout: 120000,
    hookTimeout: 60000,
    maxWorkers: 1,
    fileParallelism: false,
  },
});
