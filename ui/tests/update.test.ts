import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commands, events, type AvailableUpdate } from '../src/lib/ipc/wire';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';
import type { UpdateProgress, UpdateStatus } from '../src/lib/update/updateOffer.svelte';

let fake: FakeBridge;
// Loaded afresh per test: the offer is page state, created when the module loads.
let mod: typeof import('../src/lib/update/updateOffer.svelte');
let svelte: typeof import('svelte');
let mounted: Record<string, unknown> | undefined;
let target: HTMLElement;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

const OFFER = { handle: 7, version: '1.2.0', current_version: '1.1.0', notes: 'Faster', pub_date: null };
const EVENT = events.shellUpdateProgress;

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  svelte = await import('svelte');
  mod = await import('../src/lib/update/updateOffer.svelte');
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (mounted) svelte.unmount(mounted);
  mounted = undefined;
  target.remove();
  fake.uninstall();
  vi.restoreAllMocks();
});

const offer = () => mod.updateOffer;

async function offered(answer: AvailableUpdate | null = OFFER) {
  fake.respond(commands.shellUpdateCheck, () => answer);
  await offer().init();
}

/** Starts an install and waits until the download call is pending with its listener in place. */
async function startInstall(): Promise<{ running: Promise<void> }> {
  const before = fake.callsOf(commands.shellUpdateDownloadInstall).length;
  const running = offer().installUpdate();
  await until(() => fake.callsOf(commands.shellUpdateDownloadInstall).length > before, 'the download call');
  // Wrapped: an async function would otherwise wait for the whole install.
  return { running };
}

const started = (length: number | null, handle = 7) =>
  fake.emit(EVENT, { handle, event: 'Started', content_length: length });
const chunk = (n: number, handle = 7) => fake.emit(EVENT, { handle, event: 'Progress', chunk_length: n });
const finished = () => fake.emit(EVENT, { handle: 7, event: 'Finished' });

async function mountBanner() {
  const { default: UpdateBanner } = await import('../src/lib/update/UpdateBanner.svelte');
  mounted = svelte.mount(UpdateBanner, { target });
  svelte.flushSync();
}
const banner = () => target.querySelector<HTMLElement>('.quellin-update-banner');
const text = () => banner()?.querySelector('.quellin-update-content')?.textContent?.replace(/\s+/g, ' ').trim();
const flush = () => svelte.flushSync();

describe('derived values of the banner', () => {
  it('percent', () => {
    const cases: [UpdateProgress | null, number | null][] = [
      [null, null],
      [{ downloaded: 0, contentLength: null }, null],
      [{ downloaded: 500, contentLength: 0 }, null],
      [{ downloaded: 0, contentLength: 1000 }, 0],
      [{ downloaded: 400, contentLength: 1000 }, 40],
      [{ downloaded: 1, contentLength: 3 }, 33],
      [{ downloaded: 2, contentLength: 3 }, 67],
      [{ downloaded: 5, contentLength: 1000 }, 1],
      [{ downloaded: 1000, contentLength: 1000 }, 100],
      [{ downloaded: 5000, contentLength: 1000 }, 100],
    ];
    for (const [progress, percent] of cases) expect(mod.updatePercent(progress), JSON.stringify(progress)).toBe(percent);
  });

  it('busy', () => {
    const cases: [UpdateStatus, boolean][] = [
      ['idle', false],
      ['downloading', true],
      ['installing', true],
      ['error', false],
    ];
    for (const [status, busy] of cases) expect(mod.updateBusy(status), status).toBe(busy);
  });
});

describe('checkForUpdate', () => {
  it('answers the newer version, or nothing', async () => {
    await offered();
    expect(offer().updateInfo).toEqual({ latestVersion: '1.2.0' });
    fake.respond(commands.shellUpdateCheck, () => null);
    expect(await offer().checkForUpdate()).toBeNull();
  });

  it('turns any failure into a console warning and no offer', async () => {
    fake.respond(commands.shellUpdateCheck, () => {
      throw new Error('could not resolve host');
    });
    await offer().init();
    expect(offer().updateInfo).toBeNull();
    expect(warn).toHaveBeenCalledWith('[updater] version check failed:', 'could not resolve host');
  });

  it('treats a reply without handle or version as a failed check', async () => {
    for (const reply of [{ version: '1.2.0' }, { handle: 1 }, { handle: 1, version: '' }, 'yes']) {
      fake.respondOffWire(commands.shellUpdateCheck, () => reply);
      expect(await offer().checkForUpdate(), JSON.stringify(reply)).toBeNull();
    }
    expect(warn).toHaveBeenCalledTimes(4);
    expect(warn.mock.calls[0][0]).toBe('[updater] version check failed:');
  });

  it('forgets the earlier handle before checking again', async () => {
    await offered();
    fake.respond(commands.shellUpdateCheck, () => {
      throw new Error('offline');
    });
    await offer().checkForUpdate();
    await offer().installUpdate();
    expect(offer().updateStatus).toBe('error');
    expect(fake.callsOf(commands.shellUpdateDownloadInstall)).toHaveLength(0);
  });
});

describe('installUpdate', () => {
  it('fails without a checked update, and says why in the console', async () => {
    await offer().installUpdate();
    expect(offer().updateStatus).toBe('error');
    expect(offer().updateProgress).toEqual({ downloaded: 0, contentLength: null });
    expect(error).toHaveBeenCalledWith(
      '[updater] update failed:',
      '설치할 업데이트가 없습니다. 먼저 checkForUpdate()를 호출하세요.',
    );
    expect(fake.callsOf(commands.shellUpdateDownloadInstall)).toHaveLength(0);
  });

  it('goes to installing when the known length is reached, before the facility answers, then relaunches', async () => {
    await offered();
    const { running } = await startInstall();
    expect(fake.callsOf(commands.shellUpdateDownloadInstall)[0].args).toEqual({ handle: 7 });
    expect(offer().updateStatus).toBe('downloading');
    started(1000);
    expect(offer().updateProgress).toEqual({ downloaded: 0, contentLength: 1000 });
    chunk(400);
    expect(offer().updateProgress).toEqual({ downloaded: 400, contentLength: 1000 });
    expect(offer().updateStatus).toBe('downloading');
    chunk(600);
    expect(offer().updateStatus).toBe('installing');
    finished();
    expect(fake.callsOf(commands.shellRelaunch)).toHaveLength(0);

    fake.callsOf(commands.shellUpdateDownloadInstall)[0].resolve(null);
    await until(() => fake.callsOf(commands.shellRelaunch).length > 0, 'the relaunch');
    fake.callsOf(commands.shellRelaunch)[0].resolve(null);
    await running;
    expect(offer().updateStatus).toBe('installing');
    expect(fake.listenerCount(EVENT)).toBe(0);
  });

  it('treats no length and a length of 0 as unknown', async () => {
    for (const length of [null, 0]) {
      await offered();
      const { running } = await startInstall();
      started(length);
      chunk(2000);
      finished();
      expect(offer().updateStatus, `length ${length}`).toBe('downloading');
      expect(mod.updatePercent(offer().updateProgress)).toBeNull();
      fake.callsOf(commands.shellUpdateDownloadInstall).at(-1)!.reject(new Error('gone'));
      await running;
      expect(offer().updateStatus).toBe('error');
    }
  });

  it('ignores a second install while one runs, and reports of another handle', async () => {
    await offered();
    const { running } = await startInstall();
    await offer().installUpdate();
    await settle();
    expect(fake.callsOf(commands.shellUpdateDownloadInstall)).toHaveLength(1);
    started(1000, 8);
    chunk(1000, 8);
    expect(offer().updateProgress).toEqual({ downloaded: 0, contentLength: null });
    fake.callsOf(commands.shellUpdateDownloadInstall)[0].reject(new Error('stop'));
    await running;
  });

  it('shows failures with the last progress kept, and retries with the same handle', async () => {
    await offered();
    let { running } = await startInstall();
    started(1000);
    chunk(300);
    fake.callsOf(commands.shellUpdateDownloadInstall)[0].reject(new Error("the update's signature does not verify"));
    await running;
    expect(offer().updateStatus).toBe('error');
    expect(offer().updateProgress).toEqual({ downloaded: 300, contentLength: 1000 });
    expect(error).toHaveBeenCalledWith('[updater] update failed:', "the update's signature does not verify");
    expect(fake.callsOf(commands.shellRelaunch)).toHaveLength(0);

    running = offer().installUpdate();
    expect(offer().updateStatus).toBe('downloading');
    await until(() => fake.callsOf(commands.shellUpdateDownloadInstall).length === 2, 'the retry');
    expect(fake.callsOf(commands.shellUpdateDownloadInstall)[1].args).toEqual({ handle: 7 });
    fake.callsOf(commands.shellUpdateDownloadInstall)[1].resolve(null);
    await until(() => fake.callsOf(commands.shellRelaunch).length > 0, 'the relaunch');
    fake.callsOf(commands.shellRelaunch)[0].reject(new Error('relaunch failed'));
    await running;
    expect(offer().updateStatus).toBe('error');
  });
});

describe('UpdateBanner', () => {
  it('is absent without an offer and after a failed check', async () => {
    await mountBanner();
    expect(banner()).toBeNull();
    fake.respond(commands.shellUpdateCheck, () => {
      throw new Error('offline');
    });
    await offer().init();
    flush();
    expect(banner()).toBeNull();
  });

  it('offers, downloads with a percent and says it installs', async () => {
    await offered();
    await mountBanner();
    expect(text()).toBe('New version v1.2.0 is available. Update & Restart');
    expect(banner()!.querySelector('strong')!.textContent).toBe('v1.2.0');
    const running = offer().installUpdate();
    flush();
    target.querySelector<HTMLButtonElement>('.quellin-update-download')?.click();
    await until(() => fake.callsOf(commands.shellUpdateDownloadInstall).length > 0, 'the download call');
    flush();
    expect(text()).toBe('Downloading v1.2.0…');
    expect(target.querySelector('.quellin-update-progress.indeterminate')).not.toBeNull();
    expect(target.querySelector('.quellin-update-dismiss')).toBeNull();

    started(1000);
    chunk(425);
    flush();
    expect(text()).toBe('Downloading v1.2.0 43%…');
    expect(target.querySelector('.quellin-update-progress.indeterminate')).toBeNull();
    expect(target.querySelector<HTMLElement>('.quellin-update-progress-bar')!.style.width).toBe('43%');

    chunk(1575);
    flush();
    expect(text()).toBe('Installing update… the app will restart shortly.');
    expect(target.querySelector('.quellin-update-progress.indeterminate')).not.toBeNull();
    expect(target.querySelector('.quellin-update-dismiss')).toBeNull();
    fake.callsOf(commands.shellUpdateDownloadInstall)[0].reject(new Error('disk full'));
    await running;
    flush();
    expect(text()).toBe('Update failed. Please try again. Retry');
    expect(target.querySelector('.quellin-update-error')!.textContent).toBe('Update failed. Please try again.');

    target.querySelector<HTMLButtonElement>('.quellin-update-download')!.click();
    flush();
    expect(offer().updateStatus).toBe('downloading');
  });

  it('never shows more than 100 percent', async () => {
    await offered();
    await mountBanner();
    await startInstall();
    started(1000);
    fake.emit(EVENT, { handle: 7, event: 'Started', content_length: 1000 });
    chunk(999);
    flush();
    expect(text()).toBe('Downloading v1.2.0 100%…');
    chunk(5000);
    flush();
    expect(offer().updateProgress).toEqual({ downloaded: 5999, contentLength: 1000 });
    expect(mod.updatePercent(offer().updateProgress)).toBe(100);
  });

  it('dismisses until the next start, which offers again', async () => {
    await offered();
    await mountBanner();
    const dismiss = target.querySelector<HTMLButtonElement>('.quellin-update-dismiss')!;
    expect(dismiss.getAttribute('aria-label')).toBe('Dismiss');
    expect(dismiss.textContent).toBe('×');
    dismiss.click();
    flush();
    expect(banner()).toBeNull();

    svelte.unmount(mounted!);
    mounted = undefined;
    vi.resetModules();
    svelte = await import('svelte');
    mod = await import('../src/lib/update/updateOffer.svelte');
    await offered();
    await mountBanner();
    expect(banner()).not.toBeNull();
  });
});

describe('the check at the start of the page', () => {
  it('runs once when AppShell mounts and puts the banner above the frame', async () => {
    localStorage.setItem('orvane.onboarded.v1', '1');
    vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {} }));
    fake.respond(commands.shellTheme, () => 'light' as const);
    fake.respond(commands.getReclaimHistory, () => ({ total_bytes: 0, total_ops: 0, entries: [] }));
    fake.respond(commands.shellUpdateCheck, () => OFFER);
    const { default: AppShell } = await import('../src/shell/AppShell.svelte');
    mounted = svelte.mount(AppShell, { target });
    flush();
    await settle();
    flush();
    expect(fake.callsOf(commands.shellUpdateCheck)).toHaveLength(1);
    // The banner and the frame share one column that fills the window, the banner on top.
    const column = target.firstElementChild!;
    expect([...column.children].map((c) => [...c.classList].find((n) => !n.startsWith('svelte-')))).toEqual([
      'quellin-update-banner',
      'app',
    ]);
    vi.unstubAllGlobals();
  });

  it('leaves the page alone when there is no network', async () => {
    localStorage.setItem('orvane.onboarded.v1', '1');
    vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {} }));
    fake.respond(commands.shellTheme, () => 'light' as const);
    fake.respond(commands.getReclaimHistory, () => ({ total_bytes: 0, total_ops: 0, entries: [] }));
    fake.respond(commands.shellUpdateCheck, () => {
      throw new Error('Could not resolve host');
    });
    const { default: AppShell } = await import('../src/shell/AppShell.svelte');
    mounted = svelte.mount(AppShell, { target });
    flush();
    await settle();
    flush();
    expect(banner()).toBeNull();
    expect(target.querySelector('.app .topbar h1')?.textContent).not.toBe('');
    expect(error).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
