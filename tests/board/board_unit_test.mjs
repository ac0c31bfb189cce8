// The board's systemd unit (dist/board/grimblewheel-board.service) as
// systemd reads it: no unknown or wrong setting, the program it starts
// there, and its sandbox with an exposure of at most 4 (systemd calls it "OK").
// node board_unit_test.mjs --board EXE
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { args, check, checkEqual, removeFolder, tempFolder } from './board_lib.mjs';

const o = args();
if (spawnSync('systemd-analyze', ['--version']).error) {
  console.log('SKIPPED: no systemd-analyze');
  process.exit(77);
}
const dir = tempFolder('board-unit');
try {
  // The unit as installed, with the board where this build has it.
  const unit = readFileSync(new URL('../../dist/board/grimblewheel-board.service', import.meta.url), 'utf8');
  check(unit.includes('ExecStart=/usr/bin/grimblewheel-board '), 'the unit starts /usr/bin/grimblewheel-board');
  const file = join(dir, 'grimblewheel-board.service');
  writeFileSync(file, unit.replace('ExecStart=/usr/bin/grimblewheel-board ', `ExecStart=${resolve(o.board)} `));
  const verify = spawnSync('systemd-analyze', ['verify', file], { encoding: 'utf8' });
  checkEqual([verify.status, verify.stdout + verify.stderr], [0, ''], 'systemd-analyze verify');
  // The threshold counts in tenths of the level shown.
  const security = spawnSync('systemd-analyze', ['security', '--offline=true', '--threshold=40', file],
    { encoding: 'utf8' });
  const level = security.stdout.match(/Overall exposure level for \S+: ([\d.]+)/);
  check(level, `systemd-analyze security: ${security.stdout}${security.stderr}`);
  checkEqual(security.status, 0, `an exposure of at most 4 (${level[1]})`);
  console.log(`board unit: verified, exposure ${level[1]}`);
  removeFolder(dir);
} catch (error) {
  console.error(error.stack || error);
  process.exit(1);
}
