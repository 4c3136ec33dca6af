import { mount } from 'svelte';
import './styles/index.css';
import AppShell from './shell/AppShell.svelte';

// Read by the start-up benchmark: when every module had been evaluated, and when the first screen
// was in the DOM.
performance.mark('page-evaluated');
mount(AppShell, { target: document.getElementById('app')! });
performance.mark('page-mounted');
