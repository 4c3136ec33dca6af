import { errorText, invoke } from '../ipc/client';
import type {
  DockerPruneResult,
  DockerUsage,
  RemovalResult,
  SimulatorCleanupResult,
  XcodeUsage,
} from './types';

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
      this.docker = await invoke<DockerUsage>('docker_usage');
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
      this.xcode = await invoke<XcodeUsage>('xcode_usage');
    } catch (failure) {
      this.xcodeError = errorText(failure);
    } finally {
      this.xcodeLoading = false;
    }
  }

  async pruneDocker(includeBuildCache: boolean, includeVolumes: boolean): Promise<DockerPruneResult> {
    this.pruning = true;
    try {
      let result: DockerPruneResult;
      try {
        result = await invoke<DockerPruneResult>('docker_prune', { includeBuildCache, includeVolumes });
      } catch (failure) {
        return { ok: false, reclaimed: 0, message: errorText(failure) };
      }
      await this.loadDocker();
      return result;
    } finally {
      this.pruning = false;
    }
  }

  async cleanSimulators(): Promise<SimulatorCleanupResult> {
    this.cleaningSimulators = true;
    try {
      let result: SimulatorCleanupResult;
      try {
        result = await invoke<SimulatorCleanupResult>('delete_unavailable_simulators');
      } catch (failure) {
        return { ok: false, message: errorText(failure) };
      }
      await this.loadXcode();
      return result;
    } finally {
      this.cleaningSimulators = false;
    }
  }

  async trashXcode(paths: string[]): Promise<RemovalResult[]> {
    this.trashing = true;
    try {
      let results: unknown;
      try {
        results = await invoke<unknown>('trash_xcode_paths', { paths });
      } catch (failure) {
        return paths.map((path) => ({ path, ok: false, error: errorText(failure) }));
      }
      await this.loadXcode();
      return Array.isArray(results) ? (results as RemovalResult[]) : [];
    } finally {
      this.trashing = false;
    }
  }
}
