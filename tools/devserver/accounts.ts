// The sample accounts of the development server. The README lists them.
export interface SampleAccount {
  email: string;
  password: string;
  admin: boolean;
  user: Record<string, unknown>;
}

export const sampleAccounts: SampleAccount[] = [
  {
    email: 'ana@kirelda.test',
    password: 'kirelda',
    admin: true,
    user: { id: 7, id_usuario: 1041, name: 'Ana Morales', account_type: 'premium', idioma: 'Español', email: 'ana@kirelda.test' },
  },
  {
    email: 'bruno@kirelda.test',
    password: 'kirelda',
    admin: false,
    user: { id: 8, id_usuario: 2203, name: 'Bruno Siqueira', account_type: 'premium', idioma: 'Portugués', email: 'bruno@kirelda.test' },
  },
  {
    // An account whose answer lacks the facilitator number and the account type.
    email: 'carla@kirelda.test',
    password: 'kirelda',
    admin: false,
    user: { id: 9, name: 'Carla Duarte', idioma: 'Inglés', email: 'carla@kirelda.test' },
  },
];

export function findAccount(email: unknown, password: unknown): SampleAccount | undefined {
  return sampleAccounts.find((a) => a.email === email && a.password === password);
}
