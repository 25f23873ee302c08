// The GitHub sign-in: the user name, and the token, which is stored only as the core sealed it
// for this user and is opened again after each load of the record.
import { call } from '../../bridge';
import { field, isString, setterOf, text, type DataOf, type SliceSet } from './slice';

export type GithubAuthState = 'none' | 'authenticated';

/** The core seals the token for this user under a purpose of its own. */
export interface TokenVault {
  protect(token: string): Promise<string>;
  unprotect(blob: string): Promise<string>;
}

export const coreTokenVault: TokenVault = {
  protect: (token) => call('protect_github_token', { token }),
  unprotect: (blob) => call('unprotect_github_token', { blob }),
};

export const GITHUB_FIELDS = {
  githubUsername: text(''),
  githubAuthState: field<GithubAuthState>('none', (v) =>
    v === 'none' || v === 'authenticated' ? v : undefined,
  ),
  /** The token as the core's data protection sealed it for this user; never the clear token. */
  githubTokenProtected: text(''),
};
export type GithubSettingsData = DataOf<typeof GITHUB_FIELDS>;

export interface GithubSettingsMemory {
  /** In memory only: "" while signed out, and until a stored token has been opened. */
  githubToken: string;
  /** False while a stored token is still being opened. */
  githubTokenReady: boolean;
}

export interface GithubSettingsActions {
  setGithubUsername(value: string): void;
  setGithubAuth(token: string, state: GithubAuthState): void;
  clearGithubAuth(): void;
}

type GithubState = GithubSettingsData & GithubSettingsMemory & GithubSettingsActions;

/** The slice, and what it does when the persisted record is loaded. */
export function createGithubSettings(vault: TokenVault) {
  // Bumped by every change of the token, so that a late answer of the vault for an older token
  // is dropped.
  let tokenEpoch = 0;
  // A clear token found in an old record, to be sealed once hydration is done.
  let legacyToken = '';
  // The sealed token the clear one in memory came from.
  let openedBlob = '';
  // Hydration runs while the store is being made, before `create` returns it.
  let update: SliceSet<GithubState> = () => {};

  return {
    create(set: SliceSet<GithubState>): GithubSettingsMemory & GithubSettingsActions {
      update = set;
      const seal = (token: string) => {
        const epoch = ++tokenEpoch;
        vault.protect(token).then(
          (blob) => {
            if (epoch !== tokenEpoch) return;
            openedBlob = blob;
            set({ githubTokenProtected: blob });
          },
          (err: unknown) => {
            // Never fall back to clear text: the token then lasts for this run only.
            console.warn('protecting the GitHub token failed:', err);
          },
        );
      };
      return {
        githubToken: '',
        githubTokenReady: true,
        setGithubUsername: setterOf(set)('githubUsername'),
        setGithubAuth: (githubToken, githubAuthState) => {
          // The old seal no longer matches; the new one follows once the core answers.
          openedBlob = '';
          set({ githubToken, githubAuthState, githubTokenProtected: '', githubTokenReady: true });
          if (githubToken) seal(githubToken);
          else ++tokenEpoch;
        },
        clearGithubAuth: () => {
          ++tokenEpoch;
          openedBlob = '';
          set({
            githubToken: '',
            githubAuthState: 'none',
            githubTokenProtected: '',
            githubTokenReady: true,
          });
        },
      };
    },

    /** `raw` is the stored state as it was read, `loaded` what of it passed the checks. */
    merged(raw: Record<string, unknown>, loaded: Partial<GithubSettingsData>): void {
      legacyToken = isString(raw.githubToken) && !loaded.githubTokenProtected ? raw.githubToken : '';
    },

    rehydrated(state: GithubState): void {
      if (legacyToken) {
        const token = legacyToken;
        legacyToken = '';
        // Writing now drops the clear token from the record; the seal follows.
        state.setGithubAuth(token, state.githubAuthState);
        return;
      }
      const blob = state.githubTokenProtected;
      if (blob === openedBlob) return;
      const epoch = ++tokenEpoch;
      openedBlob = blob;
      if (!blob) {
        update({ githubToken: '', githubTokenReady: true });
        return;
      }
      update({ githubToken: '', githubTokenReady: false });
      vault.unprotect(blob).then(
        (githubToken) => {
          if (epoch === tokenEpoch) update({ githubToken, githubTokenReady: true });
        },
        (err: unknown) => {
          if (epoch !== tokenEpoch) return;
          // Sealed for another user or machine, or the key is gone: signed out.
          console.warn('opening the stored GitHub token failed:', err);
          openedBlob = '';
          update({
            githubToken: '',
            githubTokenReady: true,
            githubAuthState: 'none',
            githubTokenProtected: '',
          });
        },
      );
    },
  };
}
