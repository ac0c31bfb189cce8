import { start } from './browser.mjs';
const session = await start(process.argv[2]);
for (const q of ['', '?webgl']) {
  const context = await session.browser.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  page.on('console', (m) => console.log('console', m.type(), m.text()));
  page.on('pageerror', (e) => console.log('pageerror', e.message));
  await page.goto(session.url + q);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null);
  await page.waitForTimeout(500);
  await page.screenshot({ path: `/tmp/exp/look${q.replace('?', '-')}.png` });
  await context.close();
}
await session.close();
