// jsdom has no Web Animations; Svelte's transitions (the toasts', the dialog's) only need an
// animation that ends.
if (typeof Element === 'function') {
  Element.prototype.animate ??= function () {
    const animation = { onfinish: null as null | (() => void), cancel() {}, finish() {}, currentTime: 0 };
    setTimeout(() => animation.onfinish?.(), 0);
    return animation as unknown as Animation;
  };
}
