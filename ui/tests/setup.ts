import { listViewport } from '../src/lib/list/viewport';

// jsdom lays nothing out, so a virtual list would see no height at all: let it
// draw every row of the small lists the screen tests use. Tests of the windowing
// itself set a height of their own.
listViewport.fallbackHeight = 1_000_000;
