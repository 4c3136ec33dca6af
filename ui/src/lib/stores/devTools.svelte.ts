import { errorText, invoke } from '../ipc/client';
import {
  commands,
  type DockerPruneResult,
  type DockerUsage,
  type RemovalResult,
  type SimulatorCleanupResult,
  type XcodeUsage,
} from '../ipc/wire';

/**
 * What one card shows of its tool: the last figures the core gave, whether a
 * load runs, and why the last one failed. A failed load keeps the figures it
 * had beside its error.
 */
export class ToolUsage<T> {
  value = $state.raw<T | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);
  readonly #fetch: () => Promise<T>;

  constructor(fetch: () => Promise<T>) {
    this.#fetch = fetch;
  }

  async load(): Promise<void> {
    this.loading = true;
    this.error = null;
    try {
      this.value = await this.#fetch();
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.loading = false;
    }
  }
}

/**
 * Docker and Xcode storage. Each action reloads its card once its command
 * answered, so the numbers shown afterwards are the core's, not page sums.
 */
export class DevToolsStore {
  readonly docker = new ToolUsage<DockerUsage>(() => invoke(commands.dockerUsage));
  pruning = $state(false);

  readonly xcode = new ToolUsage<XcodeUsage>(() => invoke(commands.xcodeUsage));
  cleaningSimulators = $state(false);
  trashing = $state(false);

  // The reloads never fail (a failed load shows on its card), so what fails here is the command.
  async pruneDocker(includeBuildCache: boolean, includeVolumes: boolean): Promise<DockerPruneResult> {
    this.pruning = true;
    try {
      const result = await invoke(commands.dockerPrune, { includeBuildCache, includeVolumes });
      await this.docker.load();
      return result;
    } catch (failure) {
      return { ok: false, reclaimed: 0, message: errorText(failure) };
    } finally {
      this.pruning = false;
    }
  }

  async cleanSimulators(): Promise<SimulatorCleanupResult> {
    this.cleaningSimulators = true;
    try {
      const result = await invoke(commands.deleteUnavailableSimulators);
      await this.xcode.load();
      return result;
    } catch (failure) {
      return { ok: false, message: errorText(failure) };
    } finally {
      this.cleaningSimulators = false;
    }
  }

  async trashXcode(paths: string[]): Promise<RemovalResult[]> {
    this.trashing = true;
    try {
      const results = await invoke(commands.trashXcodePaths, { paths });
      await this.xcode.load();
      return Array.isArray(results) ? results : [];
    } catch (failure) {
      return paths.map((path) => ({ path, ok: false, error: errorText(failure) }));
    } finally {
      this.trashing = false;
    }
  }
}
