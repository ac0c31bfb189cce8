// The README's pictures of the page on a phone, in portrait and landscape,
// with the touch controls, in a game started by tapping them.
//   node tests/web/phone_shots.mjs WEB_DIR OUT_DIR
import { resolve, join } from 'node:path';
import { start } from './browser.mjs';

const [webDir, outDir] = process.argv.slice(2).map((p) => resolve(p));
const session = await start(webDir);
for (const [name, width, height] of [['web-phone-landscape.png', 844, 390],
  ['web-phone-portrait.png', 390, 844]]) {
  const context = await session.browser.newContext({ viewport: { width, height }, hasTouch: true,
    isMobile: true, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(session.url);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  await page.waitForTimeout(400);
  const tap = async (label) => {
    await page.getByRole('button', { name: label, exact: true }).tap();
    await page.waitForTimeout(250);
  };
  for (const label of ['Up', 'Up', 'Up', 'Up', 'Enter']) await tap(label);
  await page.waitForTimeout(1500);
  await page.screenshot({ path: join(outDir, name) });
  console.log(join(outDir, name));
  await context.close();
}
await session.close();
