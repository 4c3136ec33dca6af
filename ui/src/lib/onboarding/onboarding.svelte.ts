const KEY = 'orvane.onboarded.v1';

function finishedBefore(): boolean {
  try {
    return localStorage.getItem(KEY) === '1';
  } catch {
    return false;
  }
}

// Runs `work` at the start of the frame after the page's first painted one. A hidden page draws no
// frames (and would wait for them until shown), so there it runs at once.
function afterFirstFrame(work: () => void): void {
  if (typeof requestAnimationFrame !== 'function' || document.visibilityState !== 'visible') {
    work();
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(work));
}

class OnboardingState {
  done = $state(finishedBefore());
  isOpen = $state(false);

  init(): void {
    if (this.done) return;
    // The dialog opens over the first frame rather than in it: laid out and painted with the
    // frame, it held the window's first paint back about as long as the whole frame took, while
    // its fade-in starts from transparent anyway.
    afterFirstFrame(() => {
      if (!this.done) this.isOpen = true;
    });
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
