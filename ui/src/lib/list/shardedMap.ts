const SHARD_BITS = 4;
const SHARDS = 1 << SHARD_BITS;

/**
 * A map from strings, kept as sixteen smaller maps. A map that grows copies
 * its whole table each time it doubles: at about 98,000 keys that copy takes
 * some 30 ms in the page's engine, all inside whichever batch of a run adds
 * the key that crosses the line. Spread over shards, each copy is about a
 * sixteenth of that. Iteration goes shard by shard, not in insertion order.
 */
export class ShardedMap<V> {
  #shards: Map<string, V>[] = Array.from({ length: SHARDS }, () => new Map<string, V>());
  #size = 0;

  get size(): number {
    return this.#size;
  }

  get(key: string): V | undefined {
    return this.#shards[shardOf(key)].get(key);
  }

  has(key: string): boolean {
    return this.#shards[shardOf(key)].has(key);
  }

  set(key: string, value: V): this {
    const shard = this.#shards[shardOf(key)];
    const before = shard.size;
    shard.set(key, value);
    this.#size += shard.size - before;
    return this;
  }

  delete(key: string): boolean {
    const gone = this.#shards[shardOf(key)].delete(key);
    if (gone) this.#size--;
    return gone;
  }

  *keys(): IterableIterator<string> {
    for (const shard of this.#shards) yield* shard.keys();
  }
}

/**
 * The shard of a key, from its length and its last eight characters: keys here
 * are paths, which share their beginnings and differ towards their ends.
 */
function shardOf(key: string): number {
  const n = key.length;
  let h = n ^ 0x811c9dc5;
  for (let i = n - 1; i >= 0 && i >= n - 8; i--) h = Math.imul(h ^ key.charCodeAt(i), 16777619);
  return Math.imul(h, 0x9e3779b1) >>> (32 - SHARD_BITS);
}
