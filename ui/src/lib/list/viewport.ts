/**
 * The height a virtual list assumes while its box has none: a hidden pane, or
 * a document without layout (the unit tests raise it so every row is drawn).
 */
export const listViewport = { fallbackHeight: 800 };
