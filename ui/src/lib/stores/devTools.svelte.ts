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
 * Docker and Xcode storage. Each action reloads its card once its command
 * answered, so the numbers shown afterwards are the core's, not page sums.
 */
export class DevToolsStore {
  docker = $state.raw<DockerUsage | null>(null);
  dockerLoading = $state(false);
  dockerError = $state<string | null>(null);
  pruning = $state(false);

  xcode = $state.raw<XcodeUsage | null>(null);
  xcodeLoading = $state(false);
  xcodeError = $state<string | null>(null);
  cleaningSimulators = $state(false);
  trashing = $state(false);

  async loadDocker(): Promise<void> {
    this.dockerLoading = true;
    this.dockerError = null;
    try {
      this.docker = await invoke(commands.dockerUsage);
    } catch (failure) {
      this.dockerError = errorText(failure);
    } finally {
      this.dockerLoading = false;
    }
  }

  async loadXcode(): Promise<void> {
    this.xcodeLoading = true;
    this.xcodeError = null;
    try {
      this.xcode = await invoke(commands.xcodeUsage);
    } catch (failure) {
      this.xcodeError = errorText(failure);
    } finally {
      this.xcodeLoading = false;
    }
  }

  // The reloads never fail (a failed load shows on its card), so what fails here is the command.
  async pruneDocker(includeBuildCache: boolean, includeVolumes: boolean): Promise<DockerPruneResult> {
    this.pruning = true;
    try {
      const result = await invoke(commands.dockerPrune, { includeBuildCache, includeVolumes });
      await this.loadDocker();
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
      await this.loadXcode();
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
      await this.loadXcode();
      return Array.isArray(results) ? results : [];
    } catch (failure) {
      return paths.map((path) => ({ path, ok: false, error: errorText(failure) }));
    } finally {
      this.trashing = false;
    }
  }
}
