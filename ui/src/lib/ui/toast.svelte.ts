export type ToastTone = 'success' | 'info' | 'warning' | 'error';

export interface Toast {
  id: number;
  tone: ToastTone;
  message: string;
}

const DEFAULT_MS = 3400;
const ERROR_MS = 5200;

class ToastCenter {
  items = $state<Toast[]>([]);
  #lastId = 0;

  /** A duration of 0 keeps the notification until it is closed by hand. */
  show(message: string, tone: ToastTone = 'info', duration = DEFAULT_MS): number {
    const id = ++this.#lastId;
    this.items.push({ id, tone, message });
    if (duration > 0) setTimeout(() => this.dismiss(id), duration);
    return id;
  }

  success(message: string, duration = DEFAULT_MS): number {
    return this.show(message, 'success', duration);
  }

  info(message: string, duration = DEFAULT_MS): number {
    return this.show(message, 'info', duration);
  }

  warning(message: string, duration = DEFAULT_MS): number {
    return this.show(message, 'warning', duration);
  }

  error(message: string, duration = ERROR_MS): number {
    return this.show(message, 'error', duration);
  }

  dismiss(id: number): void {
    const i = this.items.findIndex((item) => item.id === id);
    if (i >= 0) this.items.splice(i, 1);
  }
}

export const toasts = new ToastCenter();
