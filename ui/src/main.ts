import { mount } from 'svelte';
import './styles/index.css';
import AppShell from './shell/AppShell.svelte';

mount(AppShell, { target: document.getElementById('app')! });
