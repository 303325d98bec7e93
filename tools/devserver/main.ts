// Starts the development server on 127.0.0.1 (port 8787 unless KIR_DEVSERVER_PORT says another).
import { sampleAccounts } from './accounts';
import { startDevServer } from './server';

const port = Number(process.env.KIR_DEVSERVER_PORT ?? 8787);
const server = await startDevServer({ port });
console.log(`[devserver] escuchando en ${server.origin}`);
for (const a of sampleAccounts) console.log(`[devserver] cuenta de ejemplo: ${a.email} / ${a.password}`);
const stop = () => {
  void server.close().then(() => process.exit(0));
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
