// Fails the page's build when a function that can reach the game's yield by
// plain calls is not rewritten by Asyncify. This Emscripten does not pass
// asyncify_add.txt on to the callers of the functions it lists, so every
// such function must match the list itself; one that does not corrupts the
// game's state at its first sleep (as the options menu once did).
//   node web/asyncify_check.mjs WASM_DIS MODULE.wasm ASYNCIFY_ADD_LIST
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [wasmDis, module, listFile] = process.argv.slice(2);
const text = execFileSync(wasmDis, ['--enable-simd', '--enable-bulk-memory', module],
  { encoding: 'utf8', maxBuffer: 1 << 28 });
const unescape = (name) => name.replace(/\\([0-9a-f]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16)));

const callers = new Map();
let current = null;
for (const line of text.split('\n')) {
  const func = line.match(/^\s*\(func \$([^\s)]+)/);
  if (func) {
    current = unescape(func[1]);
    continue;
  }
  for (const call of line.matchAll(/\(call \$([^\s)]+)/g)) {
    const callee = unescape(call[1]);
    if (!callers.has(callee)) callers.set(callee, new Set());
    callers.get(callee).add(current);
  }
}

const patterns = readFileSync(listFile, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l)
  .map((p) => new RegExp('^' + p.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*') + '$'));
const reaching = new Set();
const todo = ['host::Yield()'];
while (todo.length) {
  for (const caller of callers.get(todo.pop()) || []) {
    if (!reaching.has(caller)) {
      reaching.add(caller);
      todo.push(caller);
    }
  }
}
if (!callers.has('host::Yield()')) {
  console.error('asyncify_check: the module calls no host::Yield(): are its names kept?');
  process.exit(1);
}
const missing = [...reaching].filter((f) => !patterns.some((p) => p.test(f)));
if (missing.length) {
  console.error(`asyncify_check: these reach host::Yield() but are not in ${listFile}:\n  ` +
    missing.join('\n  '));
  process.exit(1);
}
