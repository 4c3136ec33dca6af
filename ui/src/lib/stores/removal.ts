import { invoke } from '../ipc/client';
import type { RemovalResult } from './types';

export type RemovalCommand = 'trash_paths' | 'delete_paths' | 'trash_files' | 'trash_xcode_paths';

export interface RemovalOutcome {
  /** Paths the core reports as removed; only paths that were sent count. */
  done: Set<string>;
  errors: { path: string; error: string }[];
}

/**
 * Sends one removal command with exactly `paths` and sorts its answer into
 * removed paths and failures. A failure of the call itself, or an answer that
 * is not a result list, rejects: the caller must then report nothing, since
 * it cannot know what was removed.
 */
export async function sendRemoval(
  command: RemovalCommand,
  paths: string[],
  unknownError: string,
): Promise<RemovalOutcome> {
  const answer = await invoke<unknown>(command, { paths });
  if (!Array.isArray(answer)) throw `${command}: unexpected answer`;
  const sent = new Set(paths);
  const done = new Set<string>();
  const errors: RemovalOutcome['errors'] = [];
  for (const result of answer as RemovalResult[]) {
    if (!result || typeof result.path !== 'string' || !sent.has(result.path)) continue;
    if (result.ok === true) done.add(result.path);
    else errors.push({ path: result.path, error: result.error || unknownError });
  }
  return { done, errors };
}
