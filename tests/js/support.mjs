// What the package's tests share: where the package and the native vectors
// are, and bit-level comparison of float32 values.
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The package under test: MORVALEN_JS_DIR (for example the unpacked tarball),
// else the build's own folder.
export const packageDir = path.resolve(process.env.MORVALEN_JS_DIR || path.join(repo, 'build-wasm/js'));
export const vectorsFile = path.resolve(process.env.MORVALEN_JS_VECTORS || path.join(repo, 'build/js-vectors.bin'));

export async function load() {
  const { loadMorvalen } = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);
  return loadMorvalen();
}

const word = new Uint32Array(1);
const single = new Float32Array(word.buffer);

export function bitsOf(value) {
  single[0] = value;
  return word[0];
}

export function floatOf(bits) {
  word[0] = bits;
  return single[0];
}

export const hex = (bits) => bits.toString(16).padStart(8, '0');

// The first element where `actual` is not `expected` bit for bit; an
// expected NaN other than `exactNaN` matches any NaN (the sign of a NaN the
// arithmetic makes from an infinite price is the platform's own).
export function firstMismatch(expected, actual, exactNaN) {
  if (expected.length !== actual.length) return `length ${actual.length}, expected ${expected.length}`;
  const e = new Uint32Array(expected.buffer, expected.byteOffset, expected.length);
  const a = new Uint32Array(actual.buffer, actual.byteOffset, actual.length);
  for (let i = 0; i < e.length; ++i) {
    if (e[i] === a[i]) continue;
    const nan = (b) => (b & 0x7f800000) === 0x7f800000 && (b & 0x7fffff) !== 0;
    if (nan(e[i]) && nan(a[i]) && e[i] !== exactNaN) continue;
    return `element ${i}: ${hex(a[i])}, expected ${hex(e[i])}`;
  }
  return null;
}
