import { fileURLToPath } from 'node:url';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig } from 'vitest/config';
import { inlineThemeScript } from './build/inline-theme.ts';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig(({ mode }) => ({
  plugins: [svelte(), inlineThemeScript(here('./src/theme-init.js'))],
  // The window embeds every file of dist/, so nothing may be copied in unasked.
  publicDir: false,
  resolve: {
    // Under test the stores and controls must get Svelte's client build.
    ...(mode === 'test' ? { conditions: ['browser'] } : {}),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: 'es2022',
    rolldownOptions: {
      output: {
        // Keeps the icon set's licence notice in the shipped module.
        comments: { legal: true },
        // The single style sheet is named after the entry, like the module.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
    setupFiles: ['tests/setup.ts'],
    // The first mount of the shell compiles every component; leave it room on a busy machine.
    testTimeout: 30_000,
  },
}));
