// The login form: e-mail and password of an account on the program's server. The typed texts
// live only in this component and in the request.
import { useId, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import axios from 'axios';
import { useTranslation } from 'react-i18next';
import { Logo } from '../shell/Logo';
import { translate } from '../i18n/translate';
import { loginDevice, loginRefused, loginWithoutToken, loginWithoutUser } from './loginDevice';

export interface LoginScreenProps {
  onLoginSuccess: () => void;
}

/** The example address shown in the empty e-mail field. */
export const emailPlaceholder = 'nombre@ejemplo.com';

/** The login's own failure texts, shown in the user's language. */
const loginFailureKeys: Readonly<Record<string, string>> = {
  [loginRefused]: 'auth.login_fallido',
  [loginWithoutToken]: 'auth.sin_token',
  [loginWithoutUser]: 'auth.sin_usuario',
};

/**
 * What the error box shows for a failed login: the server's own `message` when its answer has
 * one, else the failure's text, else `fallback`.
 */
export function loginErrorText(error: unknown, fallback: string): string {
  if (axios.isAxiosError(error)) {
    const data: unknown = error.response?.data;
    if (typeof data === 'object' && data !== null) {
      const message = (data as { message?: unknown }).message;
      if (typeof message === 'string' && message !== '') return message;
    }
  }
  if (error instanceof Error && error.message) {
    const key = loginFailureKeys[error.message];
    return key ? translate(key, error.message) : error.message;
  }
  if (typeof error === 'string' && error) return error;
  return fallback;
}

const styles = {
  page: {
    width: '100%',
    height: '100vh',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    background: 'var(--color-bg)',
  },
  card: {
    width: 360,
    background: 'var(--color-surface)',
    borderRadius: 12,
    padding: '40px 36px',
    border: '0.5px solid var(--color-border-md)',
    boxShadow: '0 8px 32px rgba(0,0,0,0.4)',
  },
  logo: { display: 'flex', justifyContent: 'center', marginBottom: 6 },
  subtitle: { fontSize: 13, color: 'var(--color-text-hint)', textAlign: 'center', marginBottom: 28 },
  field: { marginBottom: 16 },
  label: { display: 'block', fontSize: 13, color: 'var(--color-text-muted)', marginBottom: 6 },
  input: {
    display: 'block',
    width: '100%',
    padding: '10px 12px',
    background: 'var(--color-bg)',
    border: '0.5px solid var(--color-border-md)',
    borderRadius: 8,
    color: 'var(--color-text)',
    fontSize: 'var(--font-size-base)',
    userSelect: 'text',
  },
  error: {
    padding: '10px 12px',
    borderRadius: 8,
    background: 'rgba(226,75,74,0.12)',
    border: '0.5px solid rgba(226,75,74,0.4)',
    color: '#f87171',
    fontSize: 13,
    marginBottom: 16,
    userSelect: 'text',
  },
  button: {
    display: 'block',
    width: '100%',
    marginTop: 8,
    padding: 11,
    borderRadius: 8,
    border: 'none',
    color: '#ffffff',
    fontSize: 15,
    fontWeight: 600,
    opacity: 1,
  },
} satisfies Record<string, CSSProperties>;

export function LoginScreen({ onLoginSuccess }: LoginScreenProps) {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Guards against a second submit before the disabled state has been drawn.
  const busyRef = useRef(false);
  const emailId = useId();
  const passwordId = useId();

  async function submit() {
    if (busyRef.current) return;
    if (email === '' || password === '') {
      setError(t('auth.verifica_credenciales', 'Verifica las credenciales'));
      return;
    }
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      await loginDevice({ email, password });
      onLoginSuccess();
    } catch (failure) {
      setError(loginErrorText(failure, t('common.error', 'Error')));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  function onPasswordKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    void submit();
  }

  return (
    <div style={styles.page} data-testid="login-screen">
      <div style={styles.card}>
        <div style={styles.logo}>
          <Logo size="sm" />
        </div>
        <p style={styles.subtitle}>{t('auth.iniciar_sesion', 'Iniciar sesión')}</p>
        <div style={styles.field}>
          <label htmlFor={emailId} style={styles.label}>
            {t('auth.email_placeholder', 'Email')}
          </label>
          <input
            id={emailId}
            type="email"
            autoComplete="username"
            placeholder={emailPlaceholder}
            value={email}
            disabled={busy}
            onChange={(event) => setEmail(event.target.value)}
            style={styles.input}
          />
        </div>
        <div style={styles.field}>
          <label htmlFor={passwordId} style={styles.label}>
            {t('auth.password_placeholder', 'Contraseña')}
          </label>
          <input
            id={passwordId}
            type="password"
            autoComplete="current-password"
            placeholder="••••••••"
            value={password}
            disabled={busy}
            onChange={(event) => setPassword(event.target.value)}
            onKeyDown={onPasswordKey}
            style={styles.input}
          />
        </div>
        {error !== null && (
          <div role="alert" style={styles.error}>
            {error}
          </div>
        )}
        <button
          type="button"
          disabled={busy}
          onClick={() => void submit()}
          style={{
            ...styles.button,
            background: busy ? 'var(--color-primary-mid)' : 'var(--color-primary)',
            cursor: busy ? 'not-allowed' : 'pointer',
          }}
        >
          {busy ? t('auth.iniciando', 'Iniciando...') : t('auth.ingresar', 'Ingresar')}
        </button>
      </div>
    </div>
  );
}
