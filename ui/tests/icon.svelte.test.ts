import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import Icon from '../src/lib/ui/Icon.svelte';
import { icons } from '../src/lib/ui/icons';

const SVG = 'http://www.w3.org/2000/svg';
const shown: Record<string, unknown>[] = [];

afterEach(() => {
  shown.splice(0).forEach((c) => unmount(c));
  document.body.replaceChildren();
});

function draw(props: { name: string; size?: number }): SVGSVGElement {
  const target = document.createElement('div');
  document.body.appendChild(target);
  shown.push(mount(Icon, { target, props }));
  flushSync();
  return target.querySelector('svg')!;
}

/** The shapes as the table gives them: tag and attributes, in order. */
function shapesOf(svg: SVGSVGElement): [string, Record<string, string>][] {
  return [...svg.children].map((el) => [el.localName, Object.fromEntries([...el.attributes].map((a) => [a.name, a.value]))]);
}

describe('Icon', () => {
  it('draws every icon of the table as SVG shapes with their attributes', () => {
    for (const name of Object.keys(icons)) {
      const svg = draw({ name });
      expect(shapesOf(svg), name).toEqual(icons[name]);
      for (const shape of svg.children) expect(shape.namespaceURI).toBe(SVG);
    }
  });

  it('gives each drawing its own shapes, and an unknown name none', () => {
    const a = draw({ name: 'folder', size: 14 });
    const b = draw({ name: 'folder', size: 14 });
    expect(a.firstElementChild).not.toBe(b.firstElementChild);
    a.firstElementChild!.setAttribute('d', 'M0 0');
    expect(shapesOf(b)).toEqual(icons.folder);
    expect([a.getAttribute('width'), a.getAttribute('aria-hidden')]).toEqual(['14', 'true']);
    expect(draw({ name: 'no-such-icon' }).children).toHaveLength(0);
  });

  it('draws the new shapes when its name changes', () => {
    const props = $state({ name: 'circle-check', size: 13 });
    const svg = draw(props);
    expect(shapesOf(svg)).toEqual(icons['circle-check']);
    props.name = 'circle-alert';
    flushSync();
    expect(shapesOf(svg)).toEqual(icons['circle-alert']);
  });
});
