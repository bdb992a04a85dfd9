// Each path of the tracker alone, compiled to WebAssembly as the package is
// (bench/wasm_paths.cpp), against the native library on the native vectors:
// the package's calls take whichever path the automatic choice picks, so a
// fault in a vector wrapper that the choice seldom reaches would hide there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { repo, vectorsFile, floatOf, firstMismatch, readVectors, PREFILL } from './support.mjs';

const pathsFile = path.resolve(process.env.MORVALEN_JS_PATHS || path.join(repo, 'build-wasm/bench/paths.wasm'));
const missing = existsSync(pathsFile) ? false
  : `${pathsFile} is missing: cmake --build --preset wasm --target morvalen_wasm_paths`;

test('each path alone gives the native library\'s bits on every call', { skip: missing }, () => {
  const calls = readVectors(vectorsFile);
  const paths = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(pathsFile)), {}).exports;
  const base = (paths.__heap_base.value + 15) & ~15;
  const failures = [];
  for (const name of ['pathAutomatic', 'pathRules', 'pathScan', 'pathDense']) {
    calls.forEach((c, index) => {
      const length = c.highs.length, n = c.barCount;
      const need = base + 12 * length;
      const memory = paths.memory;
      if (memory.buffer.byteLength < need) memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65536));
      const highs = new Float32Array(memory.buffer, base, length);
      const lows = new Float32Array(memory.buffer, base + 4 * length, length);
      const separate = new Float32Array(memory.buffer, base + 8 * length, length);
      highs.set(c.highs);
      lows.set(c.lows);
      separate.fill(floatOf(PREFILL));
      const out = c.alias === 1 ? highs : c.alias === 2 ? lows : separate;
      paths[name](highs.byteOffset, lows.byteOffset, c.f1, c.f2, n, out.byteOffset);
      const wrong = firstMismatch(c.expect, out, c.alias === 0 ? PREFILL : undefined);
      if (wrong) failures.push(`${name}, call ${index} (${n} bars): ${wrong}`);
    });
  }
  assert.ok(calls.length > 3000, `${calls.length} calls`);
  assert.deepEqual(failures.slice(0, 5), []);
});
