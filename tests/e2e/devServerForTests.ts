// The development server shared by the tests of one end-to-end file.
import { afterAll, beforeAll } from 'vitest';
import { startDevServer, type DevServer } from '../../tools/devserver/server';

/**
 * The development server for the tests of one file, on its fixed port: started before the first
 * test and closed after the last. Answers a getter, valid while the tests run.
 */
export function devServerForTests(port = 8787): () => DevServer {
  let server: DevServer | null = null;
  beforeAll(async () => {
    server = await startDevServer({ port });
  });
  afterAll(async () => {
    await server?.close();
    server = null;
  });
  return () => {
    if (!server) throw new Error('el servidor de desarrollo no está en marcha');
    return server;
  };
}
