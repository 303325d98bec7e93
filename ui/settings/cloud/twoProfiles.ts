// Two profiles for the tests of one account on two computers, or of two users sharing a music
// folder: each profile is a headless host of its own on a data folder of its own, and `use`
// makes one of them the program the interface talks to (as if the user sat at that computer).
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { forgetCachedToken } from '../../account/authStore';
import { closeDb } from '../../db';
import { pickMusicBasePath } from '../../music/musicPaths';
import { resetPathCache } from '../../platform/path';
import { startHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { resetHostConfig, setTransport } from '../../platform/transport';

export interface Profile {
  name: string;
  host: HeadlessHost;
  dataDir: string;
  /** The computer the profile's host plays (its identity), when not this system's. */
  machineId?: string;
}

export interface TwoProfiles {
  a: Profile;
  b: Profile;
  /** Makes `profile` the program the interface talks to, with nothing of the other kept. */
  use(profile: Profile): Promise<void>;
  /**
   * Starts a new program on `profile`'s data folder (a restart, or a reinstall that kept it), on
   * the profile's computer.
   */
  restart(profile: Profile): Promise<void>;
  /** Runs `step` at each computer in turn (A, then B), each made the program in use first. */
  atEach(step: (profile: Profile) => Promise<void>): Promise<void>;
  stop(): Promise<void>;
}

export async function startTwoProfiles(serverOrigin?: string): Promise<TwoProfiles> {
  const start = (name: string) => {
    const dataDir = join(mkdtempSync(join(tmpdir(), `kir-profile-${name}-`)), 'data');
    return startHeadlessHost({ dataDir, serverOrigin }).then((host): Profile => ({ name, host, dataDir }));
  };
  const profiles: TwoProfiles = {
    a: await start('a'),
    b: await start('b'),
    async use(profile) {
      // The shared connection, the login token and the host's folders belong to one program.
      await closeDb();
      setTransport(profile.host.post);
      resetHostConfig();
      resetPathCache();
      forgetCachedToken();
    },
    async restart(profile) {
      await profiles.use(profile);
      await profile.host.stop();
      profile.host = await startHeadlessHost({ dataDir: profile.dataDir, serverOrigin, machineId: profile.machineId });
      await profiles.use(profile);
    },
    async atEach(step) {
      for (const profile of [profiles.a, profiles.b]) {
        await profiles.use(profile);
        await step(profile);
      }
    },
    async stop() {
      await closeDb().catch(() => undefined);
      setTransport(null);
      resetHostConfig();
      resetPathCache();
      await profiles.a.host.stop();
      await profiles.b.host.stop();
    },
  };
  return profiles;
}

/** Sets the music root of the profile in use as the user does, through the folder dialog. */
export async function setMusicRootOf(profile: Profile, root: string): Promise<void> {
  await profile.host.scriptDialogs([{ ok: root }]);
  if ((await pickMusicBasePath()) !== root) throw new Error(`the music root was not set: ${root}`);
}
