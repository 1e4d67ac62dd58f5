import { launchBrowser, openPage, startServer, screenshot } from './harness.mjs';
const site = await startServer({ demo: true });
const browser = await launchBrowser();
for (const p of ['index.asp','index_cn.asp','index_en.asp','finish.asp','finish_en.asp','next.asp','next_cn.asp','odds.asp','print.asp','read.asp?id=900000','data.asp?id=900001']) {
  const { page, response, errors, failed, blocked } = await openPage(browser, site.url(p));
  await page.waitForTimeout(p.startsWith('index') ? 3000 : 500);
  console.log(p, response.status(), errors.map(e=>e.message), failed, blocked);
  await screenshot(page, p.replace(/[?=]/g,'_'));
  await page.close();
}
await browser.close(); await site.close();
