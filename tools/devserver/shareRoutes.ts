// Session sharing and mail on the development server. Shares are kept in memory between the
// sample accounts, each known by its facilitator number (`id_usuario`).
//
//   POST v1/kir-share/validate-destination  {id_destino, destination_type}: {found, nombre, source}
//   GET  v1/kir-share/info                  "undownloaded_count": shares to the account not marked
//   GET  v1/kir-share/received              {success, data}: every share to the account, wrapped
//   POST v1/kir-share/session               a SharedSession from the account to `id_destino`
//   POST v1/kir-share/session/{id}/downloaded  the recipient marks a share taken in
//   POST license/session-email              the summary mail, "sent" to the account's address
//   POST desktop/musica/smtp-config         the relay password and port ({clavesmtp, portsmtp, nombre})
//   POST desktop/musica/buscar-destinatario {id_destino}: {status, id, nombre, mail}, 404 when none
//
// Test controls:
//   POST __test/share-seed {to, count}      `count` sample shares from another account to `to`
//   GET  __test/session-emails              the bodies of the summary mails received
//   POST __test/smtp-relay {port, password} what smtp-config answers (the test relay's port)
//   GET  __test/shares                      every share kept, with its state
import { sampleAccounts, type SampleAccount } from './accounts';
import type { RouteAnswer, Route, TestControl } from './server';

export interface ShareHost {
  route(key: string, handler: Route, options?: { public?: boolean }): void;
  control(name: string, control: TestControl): void;
}

interface Share {
  id: number;
  from: number;
  to: number;
  destinationType: string;
  header: Record<string, unknown>;
  items: unknown[];
  descargado: 0 | 1;
}

const DEFAULT_RELAY = { port: 465, password: 'relay-dev-password' };

const numberOf = (account: SampleAccount): number => Number(account.user.id_usuario ?? 0);
const nameOf = (account: SampleAccount): string => String(account.user.name ?? '');
const byNumber = (number: unknown): SampleAccount | undefined =>
  sampleAccounts.find((a) => Number(a.user.id_usuario) > 0 && Number(a.user.id_usuario) === Number(number));

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

export function registerShareRoutes(server: ShareHost): void {
  let shares: Share[] = [];
  let nextShareId = 501;
  let sessionEmails: unknown[] = [];
  let relay = { ...DEFAULT_RELAY };

  // A share as the recipient's program receives it: the header with the server's own fields.
  const wrapped = (share: Share) => {
    const recipient = byNumber(share.to);
    const sender = byNumber(share.from);
    const { id_usuario: _sender, destination_type: _type, ...header } = share.header;
    return {
      cabecera: {
        ...header,
        id: share.id,
        id_origen: share.from,
        nombreorigen: sender ? nameOf(sender) : header.nombreorigen,
        id_destino: share.to,
        nombredestino: recipient ? nameOf(recipient) : '',
        descargado: share.descargado,
        comentario: '',
        clasedada: 0,
      },
      ejercicios: share.items,
    };
  };

  server.route('POST v1/kir-share/validate-destination', (ctx) => {
    const body = (ctx.json() ?? {}) as { id_destino?: unknown; destination_type?: unknown };
    const target = byNumber(body.id_destino);
    if (!target || body.destination_type !== 'desktop') return { status: 200, json: { found: false } };
    return { status: 200, json: { found: true, nombre: nameOf(target), source: 'desktop' } };
  });

  server.route('GET v1/kir-share/info', (ctx) => {
    const own = numberOf(ctx.account!);
    const count = shares.filter((s) => s.to === own && s.descargado === 0).length;
    return { status: 200, json: { undownloaded_count: count } };
  });

  server.route('GET v1/kir-share/received', (ctx) => {
    const own = numberOf(ctx.account!);
    return { status: 200, json: { success: true, data: shares.filter((s) => s.to === own).map(wrapped) } };
  });

  server.route('POST v1/kir-share/session', (ctx) => {
    const body = ctx.json();
    if (!isObject(body) || !isObject(body.cabecera) || !Array.isArray(body.ejercicios)) {
      return { status: 422, json: { success: false, message: 'Sesión inválida' } };
    }
    const header = body.cabecera;
    const own = numberOf(ctx.account!);
    // The sender is the account of the token, whatever the record claims.
    if (Number(header.id_usuario) !== own) return { status: 403, json: { success: false, message: 'Remitente inválido' } };
    const target = byNumber(header.id_destino);
    if (!target) return { status: 404, json: { success: false, message: 'Destino no encontrado' } };
    const share: Share = {
      id: nextShareId++,
      from: own,
      to: numberOf(target),
      destinationType: String(header.destination_type ?? ''),
      header,
      items: body.ejercicios,
      descargado: 0,
    };
    shares.push(share);
    return { status: 201, json: { success: true, data: { id: share.id } } };
  });

  server.route('POST v1/kir-share/session/{id}/downloaded', (ctx) => {
    const share = shares.find((s) => String(s.id) === ctx.params.id);
    if (!share || share.to !== numberOf(ctx.account!)) return { status: 404, json: { success: false } };
    share.descargado = 1;
    return { status: 200, json: { success: true } };
  });

  server.route('POST license/session-email', (ctx) => {
    const body = ctx.json();
    sessionEmails.push(body);
    if (!isObject(body) || !isObject(body.sessionData) || !Array.isArray(body.items)) {
      return { status: 422, json: { success: false, message: 'Datos inválidos' } };
    }
    return { status: 200, json: { success: true, message: 'Mail enviado', mail: ctx.account!.email } };
  });

  server.route('POST desktop/musica/smtp-config', (ctx) => ({
    status: 200,
    json: { clavesmtp: relay.password, portsmtp: relay.port, nombre: nameOf(ctx.account!) },
  }));

  server.route('POST desktop/musica/buscar-destinatario', (ctx) => {
    const body = (ctx.json() ?? {}) as { id_destino?: unknown };
    const target = byNumber(body.id_destino);
    if (!target) return { status: 404, json: { status: 'NOT_FOUND' } };
    return { status: 200, json: { status: 'OK', id: numberOf(target), nombre: nameOf(target), mail: target.email } };
  });

  const ok = (): RouteAnswer => ({ status: 200, json: { ok: true } });

  server.control('share-seed', {
    handle(data) {
      const { to, count } = (data ?? {}) as { to?: unknown; count?: unknown };
      const target = sampleAccounts.find((a) => a.email === to);
      if (!target) return { status: 404, json: { message: 'cuenta desconocida' } };
      const sender = sampleAccounts.find((a) => a !== target && numberOf(a) > 0)!;
      for (let i = 1; i <= (Number(count) || 0); i += 1) {
        shares.push({
          id: nextShareId++,
          from: numberOf(sender),
          to: numberOf(target),
          destinationType: 'desktop',
          header: { version: 'app', nombresesion: `Sesión de muestra ${i}`, fechasesion: '2024-05-01', nombregrupo: 'Sin grupo' },
          items: [],
          descargado: 0,
        });
      }
      return ok();
    },
    reset() {
      shares = [];
      nextShareId = 501;
    },
  });
  server.control('shares', { handle: () => ({ status: 200, json: shares }) });
  server.control('session-emails', {
    handle: () => ({ status: 200, json: sessionEmails }),
    reset() {
      sessionEmails = [];
    },
  });
  server.control('smtp-relay', {
    handle(data) {
      const { port, password } = (data ?? {}) as { port?: unknown; password?: unknown };
      relay = {
        port: port === undefined ? DEFAULT_RELAY.port : (port as number),
        password: typeof password === 'string' ? password : DEFAULT_RELAY.password,
      };
      return ok();
    },
    reset() {
      relay = { ...DEFAULT_RELAY };
    },
  });
}
