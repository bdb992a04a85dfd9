// Runs a WASI program (the sweeps built by the wasm preset) under Node's
// WASI, with the arguments after its path; exits with its exit status.
//
//   node --no-warnings tests/sweeps/run_wasi.mjs build-wasm/sweeps/sweeps.wasm --sample
//
// (Node still calls its WASI experimental; --no-warnings keeps that quiet.)
import { readFile } from 'node:fs/promises';
import process from 'node:process';
import { WASI } from 'node:wasi';

const [file, ...args] = process.argv.slice(2);
if (!file) {
  console.error('usage: node run_wasi.mjs PROGRAM.wasm [ARGUMENTS...]');
  process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(file));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
