import { errorText } from '../ipc/client';
import { getHomeDir } from '../ipc/shell';

/**
 * A screen's runs on the home folder. Each run takes a number: a home-folder
 * answer for a run that was overtaken by another, by `stop` or by the screen
 * being taken down starts nothing.
 */
export class HomeRuns {
  #attempt = 0;

  /**
   * Asks the core for the home folder and hands it to `start`; a failure's
   * text goes to `failed`, when given and the run is still the latest.
   */
  async run(start: (home: string) => unknown, failed?: (text: string) => void): Promise<void> {
    const mine = ++this.#attempt;
    let home: string;
    try {
      home = await getHomeDir();
    } catch (failure) {
      if (mine === this.#attempt) failed?.(errorText(failure));
      return;
    }
    if (mine === this.#attempt) await start(home);
  }

  /** Drops the answer of every run still waiting: another folder was chosen, or the screen is gone. */
  stop(): void {
    this.#attempt++;
  }
}
