import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

describe('ToastCenter', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.resetModules();
  });
  afterEach(() => vi.useRealTimers());

  it('numbers from 1 and keeps each tone for its time, or until closed when the time is 0', async () => {
    const { toasts } = await import('../src/lib/ui/toast.svelte');
    const info = toasts.info('a');
    const error = toasts.error('b');
    const sticky = toasts.warning('c', 0);
    const closed = toasts.success('d');
    expect([info, error, sticky, closed]).toEqual([1, 2, 3, 4]);
    toasts.dismiss(closed);
    toasts.dismiss(99);

    vi.advanceTimersByTime(3399);
    expect(toasts.items.map((n) => n.message)).toEqual(['a', 'b', 'c']);
    vi.advanceTimersByTime(1);
    expect(toasts.items.map((n) => n.message)).toEqual(['b', 'c']);
    vi.advanceTimersByTime(5200 - 3400);
    expect(toasts.items.map((n) => [n.tone, n.message])).toEqual([['warning', 'c']]);
    vi.advanceTimersByTime(60_000);
    expect(toasts.items).toHaveLength(1);
  });
});
