// The Accounts block of the settings view in Chromium, with a fake native side that keeps a
// list of accounts: three extra accounts in two languages, naming one, removing one, and the
// account cards of the main view.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { checks, fakeNative, fire, invokes, launch, openPanel, PANEL_ANSWERS, overflowing, report, settled, ui, watch } from "./harness";
import { realisticSnapshot } from "../test/fixtures/snapshots";

const shots = join(ui, "e2e", "out");

// Answers are values or functions of the arguments; `account_remove` takes the account off the
// list that `accounts_state` answers.
const FAKE_NATIVE = fakeNative(`
  window.__listed = [
    { id: "claude-2", tool: "claude", email: "alexandra.whitfield@bigcorp.example", plan: null, signedIn: true },
    { id: "claude-3", tool: "claude", email: null, plan: null, signedIn: null },
    { id: "codex-2", tool: "codex", email: "side.project@mail.example", plan: "plus", signedIn: false },
  ];
  window.__answers = {
    settings_read: JSON.stringify({ welcomed: true, accountNicks: { "claude-2": "Work" } }),
    ${PANEL_ANSWERS}
    accounts_state: () => ({
      list: window.__listed,
      defaults: { claude: "me@home.example", codex: "me@home.example" },
      installed: { claude: true, codex: true },
      max: 3,
    }),
    account_remove: (args) => {
      window.__listed = window.__listed.filter((a) => a.id !== args.id);
      return null;
    },
  };
`);

const { check, failures } = checks();

/** A snapshot with the three accounts' readings and the usual sign-ins' e-mails. */
function snapshotWithAccounts(now: number): Record<string, unknown> {
  const s = realisticSnapshot(now);
  const sec = (ms: number) => Math.round((now + ms) / 1000);
  s.accounts = [
    {
      id: "claude-2",
      tool: "claude",
      email: "alexandra.whitfield@bigcorp.example",
      data: { fiveHour: { used_percentage: 22, resets_at: sec(3 * 3600e3) }, sevenDay: { used_percentage: 48, resets_at: sec(4 * 86400e3) } },
      error: null,
      ageS: 30,
    },
    { id: "claude-3", tool: "claude", data: null, error: null, ageS: 0 },
    { id: "codex-2", tool: "codex", email: "side.project@mail.example", data: null, error: "codex: not logged in", ageS: 0 },
  ];
  s.accountDefault = { claude: { email: "me@home.example" }, codex: { email: "me@home.example" } };
  return s;
}

const openAccounts = (page: Page, url: string, lang: string): Promise<void> =>
  openPanel(page, url, FAKE_NATIVE, { settings_read: JSON.stringify({ welcomed: true, lang, accountNicks: { "claude-2": "Work" } }) }, snapshotWithAccounts(Date.now()));

export async function main(): Promise<number> {
  const browser = await launch({
    shots,
    viewport: { width: 380, height: 980 },
  });
  const { context } = browser;
  const problems: string[] = [];
  try {
    for (const lang of ["en", "de"]) {
      const page = await context.newPage();
      watch(page, problems, lang);
      await openAccounts(page, browser.url, lang);
      const cards = await page.$$eval("[data-acct-card]", (els) => els.map((e) => (e as HTMLElement).dataset.acctCard));
      check(`${lang}: the main view has a card per extra account`, JSON.stringify(cards) === '["codex-2","claude-2","claude-3"]', cards);
      if (lang === "en") {
        const line = await page.locator('[data-acct-card="claude-2"] [data-acct-line]').innerText();
        check("en: an account card is labelled with its nickname", line === "Work", line);
        const other = await page.locator('[data-acct-card="codex-2"] [data-acct-line]').innerText();
        check("en: without a nickname the label is the e-mail without its domain", other === "side.project@…", other);
      }
      await page.screenshot({ path: join(shots, `accounts-main-${lang}.png`) });

      await page.click('footer [data-do="settings"]');
      await page.waitForSelector('[data-block="accounts"]');
      await settled(page);
      const rows = await page.$$eval("[data-acct-row]", (els) => els.map((e) => (e as HTMLElement).dataset.acctRow));
      check(`${lang}: the block lists both usual sign-ins and the three accounts`, JSON.stringify(rows) === '["claude","claude-2","claude-3","codex","codex-2"]', rows);
      const clipped = await overflowing(page, "#app", { cuts: true });
      check(`${lang}: the block's texts fit the panel's width`, clipped.length === 0, clipped);
      check(`${lang}: the page is in that language`, (await page.evaluate(() => document.documentElement.lang)) === lang);
      await page.screenshot({ path: join(shots, `accounts-${lang}.png`), fullPage: true });

      if (lang === "en") {
        const sub = await page.locator('[data-acct-row="codex-2"] [data-acct-email]').innerText();
        check("en: a signed-out account shows its e-mail, plan and state", sub === "side.project@mail.example · Plan: plus · Not signed in", sub);
        const waiting = await page.locator('[data-acct-row="claude-3"] [data-acct-email]').innerText();
        check("en: an account not read yet is waiting", waiting === "Waiting for the first reading", waiting);

        // Naming an account: the field saves on Enter and the label follows everywhere.
        await page.fill('[data-acct-nick="claude-3"]', "  Side laptop ");
        await page.press('[data-acct-nick="claude-3"]', "Enter");
        await settled(page);
        const writes = await invokes(page, "settings_write");
        const saved = JSON.parse(String(writes[writes.length - 1]?.text ?? "{}"));
        check("en: the nickname is saved trimmed", JSON.stringify(saved.accountNicks) === '{"claude-2":"Work","claude-3":"Side laptop"}', saved.accountNicks);

        // Removing one after the question.
        await page.click('[data-do="acct-remove"][data-acct="codex-2"]');
        const ask = await page.locator("[data-acct-ask]").innerText();
        check("en: removing asks first", ask.startsWith("Remove this account from Tallymere?"), ask);
        await page.screenshot({ path: join(shots, "accounts-remove-ask-en.png"), fullPage: true });
        await page.click('[data-do="acct-remove-yes"]');
        await page.waitForSelector('[data-acct-row="codex-2"]', { state: "detached" });
        check("en: the account is removed through the native side", JSON.stringify(await invokes(page, "account_remove")) === '[{"id":"codex-2"}]');
        await page.click('[data-do="back"]');
        await settled(page);
        const left = await page.$$eval("[data-acct-card]", (els) => els.map((e) => (e as HTMLElement).dataset.acctCard));
        check("en: its card leaves the main view at once", JSON.stringify(left) === '["claude-2","claude-3"]', left);
        const label = await page.locator('[data-acct-card="claude-3"] [data-acct-line]').innerText();
        check("en: the new nickname labels the card", label === "Side laptop", label);
      }
      await page.close();
    }

    // The dark theme in one more language with long words.
    {
      const page = await context.newPage();
      watch(page, problems, "dark", false);
      await page.emulateMedia({ colorScheme: "dark" });
      await openAccounts(page, browser.url, "fi");
      await page.click('footer [data-do="settings"]');
      await page.waitForSelector('[data-block="accounts"]');
      await settled(page);
      const clipped = await overflowing(page, "#app", { cuts: true });
      check("fi, dark: the block's texts fit the panel's width", clipped.length === 0, clipped);
      await page.screenshot({ path: join(shots, "accounts-fi-dark.png"), fullPage: true });
      await page.close();
    }
    check("no page errors and no policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  report("accounts", failures());
  return failures();
}
