import { pageFont } from './styles/loadPageFont';
import { mount } from 'svelte';
import { prepareFormats } from './lib/format/format';
import { afterPaint } from './lib/ipc/frames.svelte';
import { prepareCollation } from './lib/stores/listing.svelte';
import './styles/index.css';
import AppShell from './shell/AppShell.svelte';

// Read by the start-up benchmark: when the script had been evaluated, when the page's face was
// ready (or had failed, or was late), and when the first screen was in the DOM.
performance.mark('page-evaluated');
// The first screen is laid out once the page's face is ready (or has failed), so that its first
// frame already shows the page's own typeface; a face that neither loads nor fails within a second
// holds the window blank no longer (the text is redrawn in it once it loads).
const face = pageFont.loaded.then(
  () => 'ready',
  () => 'failed',
);
void Promise.race([face, new Promise<string>((done) => setTimeout(() => done('late'), 1000))]).then((state) => {
  performance.mark(`page-font-${state}`);
  mount(AppShell, { target: document.getElementById('app')! });
  performance.mark('page-mounted');
  // Once the first screen is painted, each in a task of its own: the first date formatter and the
  // first collator load their data as they are made, which would otherwise fall in the frame that
  // draws a list's first rows.
  afterPaint(prepareFormats);
  afterPaint(prepareCollation);
});
