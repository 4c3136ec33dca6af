export type ToastTone = 'success' | 'error';

export interface Toast {
  id: number;
  tone: ToastTone;
  message: string;
}

const SUCCESS_MS = 3400;
const ERROR_MS = 5200;

class ToastCenter {
  items = $state<Toast[]>([]);
  #lastId = 0;

  success(message: string): number {
    return this.#show(message, 'success', SUCCESS_MS);
  }

  error(message: string): number {
    return this.#show(message, 'error', ERROR_MS);
  }

  dismiss(id: number): void {
    const i = this.items.findIndex((item) => item.id === id);
    if (i >= 0) this.items.splice(i, 1);
  }

  #show(message: string, tone: ToastTone, duration: number): number {
    const id = ++this.#lastId;
    this.items.push({ id, tone, message });
    setTimeout(() => this.dismiss(id), duration);
    return id;
  }
}

export const toasts = new ToastCenter();
