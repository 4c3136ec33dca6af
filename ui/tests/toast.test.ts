import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

describe('ToastCenter', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.resetModules();
  });
  afterEach(() => vi.useRealTimers());

  it('numbers from 1 and keeps each tone for its time, or until closed', async () => {
    const { toasts } = await import('../src/lib/ui/toast.svelte');
    const success = toasts.success('a');
    const error = toasts.error('b');
    const closed = toasts.success('c');
    expect([success, error, closed]).toEqual([1, 2, 3]);
    toasts.dismiss(closed);
    toasts.dismiss(99);

    vi.advanceTimersByTime(3399);
    expect(toasts.items.map((n) => n.message)).toEqual(['a', 'b']);
    vi.advanceTimersByTime(1);
    expect(toasts.items.map((n) => [n.tone, n.message])).toEqual([['error', 'b']]);
    vi.advanceTimersByTime(5200 - 3400 - 1);
    expect(toasts.items).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toasts.items).toHaveLength(0);
  });
});
