// The README's pictures of the page: a phone in landscape and portrait and
// a tablet in landscape, with the touch controls, in a game started by
// tapping them; and the page as a board serves it (its world table's
// button and panel, the table answered by a stand-in).
//   node tests/web/phone_shots.mjs WEB_DIR OUT_DIR
import { resolve, join } from 'node:path';
import { start } from './browser.mjs';

const [webDir, outDir] = process.argv.slice(2).map((p) => resolve(p));
const session = await start(webDir);
const shots = [
  ['web-phone-landscape.png', 844, 390, false],
  ['web-phone-portrait.png', 390, 844, false],
  ['web-tablet-landscape.png', 1180, 820, false],
  ['web-board-phone.png', 844, 390, true],
];
for (const [name, width, height, board] of shots) {
  const context = await session.browser.newContext({ viewport: { width, height }, hasTouch: true,
    isMobile: true, deviceScaleFactor: 1 });
  if (board) {
    await context.route(/\/api\/v1\/table\?/, (r) => r.fulfill({ json: { entries: [
      { id: 'r1', game: 1, name: 'ANNA', score: 41, speed: 5 },
      { id: 'r2', game: 2, name: 'Bob', score: 17, speed: 4 }] } }));
  }
  const page = await context.newPage();
  await page.goto(session.url);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  await page.waitForTimeout(400);
  const tap = async (label) => {
    await page.getByRole('button', { name: label, exact: true }).tap();
    await page.waitForTimeout(250);
  };
  if (board) {
    await page.locator('#world-open').tap();
    await page.waitForTimeout(500);
  } else {
    for (const label of ['Up', 'Up', 'Up', 'Up', 'Enter']) await tap(label);
    await page.waitForTimeout(1500);
  }
  await page.screenshot({ path: join(outDir, name) });
  console.log(join(outDir, name));
  await context.close();
}
await session.close();
