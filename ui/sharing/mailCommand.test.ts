// The host's mail command through the headless host (relay "localhost", a test root made with
// openssl) against an in-process SMTP relay that keeps what it receives.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke } from '../platform/invoke';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { makeTestRoot, startTestRelay, type RelayOptions, type TestRelay, type TestRoot } from './testRelay';

const SENDER = 'envios@kirtavelin.test';
const PASSWORD = 'clave-del-relay';

describe('the mail command', () => {
  let host: HeadlessHost;
  let root: TestRoot;
  let localhost: { key: string; cert: string };
  let folder: string;
  let song: string;
  beforeAll(async () => {
    root = makeTestRoot();
    localhost = root.leaf('localhost');
    host = await attachHeadlessHost({ caFile: root.caFile, smtpRelayHost: 'localhost', smtpSender: SENDER });
    folder = mkdtempSync(join(tmpdir(), 'kir-mail-'));
    song = join(folder, 'Vals.M4A');
    writeFileSync(song, Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 256)));
  });
  afterAll(() => releaseHeadlessHost(host));

  const payload = (port: number, extra: Record<string, unknown> = {}) => ({
    smtp_password: PASSWORD,
    smtp_port: port,
    to_email: 'Bruno Siqueira <bruno@kirelda.test>',
    subject: 'Kir Tavelin: Vals',
    body: 'Ana te compartió música desde Kir Tavelin (Facilitador/a nro.: 1041)\n\nVals',
    attachment_path: song,
    attachment_filename: 'Vals.M4A',
    ...extra,
  });
  const send = (value: unknown) => invoke('enviar_musica_mail', { payload: value });
  const failure = (value: unknown) => send(value).then(() => null, (error: unknown) => String(error));

  async function withRelay<T>(options: RelayOptions, work: (relay: TestRelay) => Promise<T>): Promise<T> {
    const relay = await startTestRelay({ key: localhost.key, cert: localhost.cert, password: PASSWORD, ...options });
    try {
      return await work(relay);
    } finally {
      await relay.close();
    }
  }

  it('sends the message as the relay receives it', async () => {
    await withRelay({}, async (relay) => {
      expect(await send(payload(relay.port, { subject: 'Kir Tavelin: Vals\r\nBcc: otro@kirelda.test' }))).toBeNull();
      expect(relay.mails).toHaveLength(1);
      const [mail] = relay.mails;
      expect(mail.from).toBe(SENDER);
      expect(mail.to).toEqual(['bruno@kirelda.test']);
      expect(mail.greeting).toBe('[127.0.0.1]');
      expect(mail.auth).toEqual({ method: 'PLAIN', username: SENDER, password: PASSWORD });
      const raw = mail.raw;
      const [head] = raw.split('\r\n\r\n');
      expect(head).toMatch(/^From: "Kir Tavelin" <envios@kirtavelin\.test>$/m);
      expect(head).toMatch(/^To: Bruno Siqueira <bruno@kirelda\.test>$/m);
      // The line break of the subject never starts a header of its own.
      expect(head).toMatch(/^Subject: Kir Tavelin: Vals {2}Bcc: otro@kirelda\.test$/m);
      expect(head).not.toMatch(/^Bcc:/m);
      expect(head).toMatch(/^Date: /m);
      expect(head).toMatch(/^Content-Type: multipart\/mixed/im);
      const text = raw.indexOf('text/plain; charset=utf-8');
      const audio = raw.indexOf('Content-Type: audio/mp4');
      expect(text).toBeGreaterThan(0);
      expect(audio).toBeGreaterThan(text);
      expect(raw).toMatch(/Content-Transfer-Encoding: quoted-printable/);
      expect(raw).toContain('comparti=C3=B3 m=C3=BAsica');
      expect(raw).toMatch(/Content-Disposition: attachment; filename="Vals\.M4A"/);
      const attachment = raw.slice(audio).split('\r\n\r\n')[1].split('\r\n--')[0].replace(/\r\n/g, '');
      expect(Buffer.from(attachment, 'base64')).toEqual(Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 256)));
    });
  });

  // Python's standard mail package reads the message as any mail program would: the display name
  // decoded by the RFC 2047 rules (whitespace between encoded words ignored), the attachment's
  // file name and its `name` parameter by the RFC 2231 rules.
  const parsedByStandardReader = (raw: string) =>
    JSON.parse(
      execFileSync(
        'python3',
        [
          '-c',
          [
            'import sys, json, email, email.policy',
            'from email.header import decode_header, make_header',
            'from email.utils import getaddresses',
            'raw = sys.stdin.buffer.read()',
            'plain = email.message_from_bytes(raw, policy=email.policy.compat32)',
            'name, address = getaddresses([plain["To"]])[0]',
            'message = email.message_from_bytes(raw, policy=email.policy.default)',
            'part = next(message.iter_attachments())',
            'print(json.dumps({"name": str(make_header(decode_header(name))), "address": address,',
            '  "filename": part.get_filename(), "typeName": part.get_param("name"),',
            '  "type": part.get_content_type(), "longest": max(len(l) for l in raw.split(b"\\r\\n")),',
            '  "eightBit": any(b > 127 for b in raw)}))',
          ].join('\n'),
        ],
        { input: raw },
      ).toString(),
    ) as { name: string; address: string; filename: string; typeName: string; type: string; longest: number; eightBit: boolean };

  it('encodes display names and attachment names so that a standard reader gets them back exactly', async () => {
    const names = [
      'José Pérez',
      'Ñandú Muñoz',
      'Canción de mañana',
      'Ana 🎵 Música',
      'Pérez, José',
      'Ana "la profe" Morales',
      'Bruno Siqueira',
      'Zoë Ærø Straße İğne',
      'á'.repeat(100) + 'b'.repeat(100),
      '🎶'.repeat(200),
    ];
    await withRelay({}, async (relay) => {
      for (const [index, name] of names.entries()) {
        const quoted = /[",]/.test(name) ? `"${name.replace(/(["\\])/g, '\\$1')}"` : name;
        const filename = `${name}.mp3`;
        expect(await send(payload(relay.port, { to_email: `${quoted} <bruno@kirelda.test>`, attachment_filename: filename })), name).toBeNull();
        const parsed = parsedByStandardReader(relay.mails[index].raw);
        expect(parsed, name).toMatchObject({ name, address: 'bruno@kirelda.test', filename, typeName: filename, type: 'audio/mp4', eightBit: false });
        expect(parsed.longest, name).toBeLessThanOrEqual(998);
      }
    });
  }, 120_000);

  it('logs in by PLAIN or LOGIN only, as the relay offers them', async () => {
    const cases: Array<{ methods: string[]; login: string | null }> = [
      { methods: ['PLAIN', 'LOGIN'], login: 'PLAIN' },
      { methods: ['LOGIN'], login: 'LOGIN' },
      { methods: ['CRAM-MD5'], login: null },
    ];
    for (const c of cases) {
      await withRelay({ authMethods: c.methods }, async (relay) => {
        const error = await failure(payload(relay.port));
        if (c.login) {
          expect(error, c.methods.join()).toBeNull();
          expect(relay.mails[0].auth?.method).toBe(c.login);
        } else {
          expect(error).toMatch(/^Envio SMTP fallo: /);
          expect(relay.logins).toEqual([]);
          expect(relay.mails).toEqual([]);
        }
      });
    }
  });

  it('refuses relays it cannot trust before logging in', async () => {
    const other = root.leaf('otro.kirtavelin.test');
    const cases: Array<{ name: string; options: RelayOptions }> = [
      { name: 'a certificate for another name', options: { key: other.key, cert: other.cert } },
      { name: 'a plain-text relay', options: { secure: false } },
      { name: 'a relay offering only STARTTLS', options: { secure: false, startTls: true } },
    ];
    for (const c of cases) {
      await withRelay(c.options, async (relay) => {
        const error = await failure(payload(relay.port));
        expect(error, c.name).toMatch(/^Envio SMTP fallo: /);
        expect(error).not.toContain(PASSWORD);
        expect(relay.logins, c.name).toEqual([]);
        expect(relay.mails).toEqual([]);
      });
    }
  });

  it('refuses a bad payload, a bad recipient and a missing file without connecting', async () => {
    await withRelay({}, async (relay) => {
      const cases: Array<{ value: unknown; text: RegExp }> = [
        { value: payload(70000), text: /^invalid args `payload` for command `enviar_musica_mail`: invalid value: integer out of range, expected u16$/ },
        { value: payload(relay.port, { smtp_port: '465' }), text: /invalid type: string, expected u16$/ },
        { value: payload(relay.port, { smtp_password: 12 }), text: /invalid type: integer, expected a string$/ },
        { value: Object.values(payload(relay.port)).slice(0, 6), text: /expected struct EnviarMusicaArgs with 7 elements$/ },
        { value: payload(relay.port, { to_email: 'bruno.kirelda.test' }), text: /^Destinatario invalido: / },
        { value: payload(relay.port, { to_email: 'Bruno <bruno@kirelda.test' }), text: /^Destinatario invalido: unbalanced angle bracket$/ },
        { value: payload(relay.port, { attachment_path: join(folder, 'falta.mp3') }), text: /^No se pudo leer el archivo: .+ \(os error 2\)$/ },
      ];
      for (const c of cases) {
        const error = await failure(c.value);
        expect(error, JSON.stringify(c.value)).toMatch(c.text);
        expect(error).not.toContain(PASSWORD);
      }
      const { smtp_password: _password, ...withoutPassword } = payload(relay.port);
      expect(await failure(withoutPassword)).toMatch(/missing field `smtp_password`$/);
      expect(relay.connections).toBe(0);
    });
  });
});
