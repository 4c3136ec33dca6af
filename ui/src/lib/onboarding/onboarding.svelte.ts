const KEY = 'orvane.onboarded.v1';

function finishedBefore(): boolean {
  try {
    return localStorage.getItem(KEY) === '1';
  } catch {
    return false;
  }
}

class OnboardingState {
  done = $state(finishedBefore());
  isOpen = $state(false);

  init(): void {
    if (!this.done) this.isOpen = true;
  }

  open(): void {
    this.isOpen = true;
  }

  complete(): void {
    try {
      localStorage.setItem(KEY, '1');
    } catch {
      // Without storage the dialog simply comes back on the next start.
    }
    this.done = true;
    this.isOpen = false;
  }
}

export const onboarding = new OnboardingState();
