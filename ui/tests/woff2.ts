import { brotliDecompressSync } from 'node:zlib';

// Just enough of a WOFF2 reader to ask a font which characters it maps and which axes it has.

// The tags a WOFF2 table directory names by index (its "known tags"); only the first 48 occur here.
const KNOWN_TAGS = (
  'cmap head hhea hmtx maxp name OS/2 post cvt  fpgm glyf loca prep CFF  VORG EBDT EBLC gasp hdmx kern ' +
  'LTSH PCLT VDMX vhea vmtx BASE GDEF GPOS GSUB EBSC JSTF MATH CBDT CBLC COLR CPAL SVG  sbix acnt avar ' +
  'bdat bloc bsln cvar fdsc feat fmtx fvar gvar'
).match(/.{4}\s?/g)!.map((t) => t.slice(0, 4));

function base128(bytes: Buffer, at: { pos: number }): number {
  let value = 0;
  for (let i = 0; i < 5; i++) {
    const b = bytes[at.pos++];
    value = value * 128 + (b & 0x7f);
    if (!(b & 0x80)) return value;
  }
  throw new Error('UIntBase128 longer than 5 bytes');
}

type Entry = { tag: string; length: number; transformed: boolean };

/** The table directory: each table's tag, stored length and whether it is stored transformed. */
function directory(file: Buffer): { entries: Entry[]; end: number } {
  if (file.toString('latin1', 0, 4) !== 'wOF2') throw new Error('not a WOFF2 file');
  const count = file.readUInt16BE(12);
  const at = { pos: 48 };
  const entries: Entry[] = [];
  for (let i = 0; i < count; i++) {
    const flags = file[at.pos++];
    let tag = KNOWN_TAGS[flags & 0x3f];
    if ((flags & 0x3f) === 0x3f) {
      tag = file.toString('latin1', at.pos, at.pos + 4);
      at.pos += 4;
    }
    if (tag === undefined) throw new Error(`unknown table index ${flags & 0x3f}`);
    let length = base128(file, at);
    const version = flags >> 6;
    // glyf and loca are transformed unless marked with version 3; every other table only when not 0.
    const transformed = tag === 'glyf' || tag === 'loca' ? version === 0 : version !== 0;
    if (transformed) length = base128(file, at);
    entries.push({ tag, length, transformed });
  }
  return { entries, end: at.pos };
}

/** The tags of the tables the file stores transformed (the reader must rebuild them). */
export function transformedTables(file: Buffer): string[] {
  return directory(file)
    .entries.filter((e) => e.transformed)
    .map((e) => e.tag);
}

/** The font's tables by tag, as stored (transformed ones as stored, the rest as in the font). */
export function woff2Tables(file: Buffer): Map<string, Buffer> {
  const { entries, end } = directory(file);
  const compressed = file.readUInt32BE(20);
  const data = brotliDecompressSync(file.subarray(end, end + compressed));
  const tables = new Map<string, Buffer>();
  let offset = 0;
  for (const { tag, length } of entries) {
    tables.set(tag, data.subarray(offset, offset + length));
    offset += length;
  }
  return tables;
}

/** The glyph of every code point the font's Unicode cmap subtable (format 12, else format 4) maps. */
export function glyphsByCodePoint(file: Buffer): Map<number, number> {
  const cmap = woff2Tables(file).get('cmap')!;
  const subtables = new Map<number, number>();
  for (let i = 0; i < cmap.readUInt16BE(2); i++) {
    const offset = cmap.readUInt32BE(4 + i * 8 + 4);
    subtables.set(cmap.readUInt16BE(offset), offset);
  }
  const found = new Map<number, number>();
  const full = subtables.get(12);
  if (full !== undefined) {
    for (let g = 0, groups = cmap.readUInt32BE(full + 12); g < groups; g++) {
      const group = full + 16 + g * 12;
      const first = cmap.readUInt32BE(group);
      const glyph = cmap.readUInt32BE(group + 8);
      for (let cp = first; cp <= cmap.readUInt32BE(group + 4); cp++) found.set(cp, glyph + cp - first);
    }
    return found;
  }
  const bmp = subtables.get(4);
  if (bmp === undefined) throw new Error('no Unicode cmap subtable');
  const segments = cmap.readUInt16BE(bmp + 6) / 2;
  const ends = bmp + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const ranges = deltas + segments * 2;
  for (let s = 0; s < segments; s++) {
    const start = cmap.readUInt16BE(starts + s * 2);
    const end = cmap.readUInt16BE(ends + s * 2);
    const delta = cmap.readUInt16BE(deltas + s * 2);
    const range = cmap.readUInt16BE(ranges + s * 2);
    for (let cp = start; cp <= end && cp !== 0xffff; cp++) {
      let glyph = range === 0 ? cp + delta : cmap.readUInt16BE(ranges + s * 2 + range + (cp - start) * 2);
      if (range !== 0 && glyph !== 0) glyph += delta;
      if (glyph & 0xffff) found.set(cp, glyph & 0xffff);
    }
  }
  return found;
}

/** Every code point the font maps to a glyph. */
export function mappedCodePoints(file: Buffer): Set<number> {
  return new Set(glyphsByCodePoint(file).keys());
}

/** The font's variation axes: tag, minimum, default and maximum. */
export function variationAxes(file: Buffer): { tag: string; min: number; def: number; max: number }[] {
  const fvar = woff2Tables(file).get('fvar');
  if (!fvar) return [];
  const first = fvar.readUInt16BE(4);
  const size = fvar.readUInt16BE(10);
  return Array.from({ length: fvar.readUInt16BE(8) }, (_, i) => {
    const axis = first + i * size;
    return {
      tag: fvar.toString('latin1', axis, axis + 4),
      min: fvar.readInt32BE(axis + 4) / 65536,
      def: fvar.readInt32BE(axis + 8) / 65536,
      max: fvar.readInt32BE(axis + 12) / 65536,
    };
  });
}
