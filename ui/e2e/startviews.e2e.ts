// The Start now buttons, the consent question and the Auto-Starter block in Chromium, with a
// fake native side that can hold a start's answer; then the meter drawing the items the panel
// sent, start buttons included. Light and dark, English and German; screenshots go to
// $STARTVIEWS_SHOTS (default /tmp/startviews-shots).
//
// The pages are bundled here with every start command counted as built, the way they run once
// the native side has the commands.
import { build, type Plugin } from "esbuild";
import { copyFile, mkdir, readFile, rm } from "node:fs/promises";
import type { BrowserContext, Page } from "playwright-core";
import { join } from "node:path";
import { DEADLINE_MS, checks, fakeNative, invokes, launch, openPanel, PANEL_ANSWERS, overflowing, report, settled, ui, watch, type Msg } from "./harness";
import { realisticSnapshot } from "../test/fixtures/snapshots";

const SHOTS = process.env.STARTVIEWS_SHOTS ?? "/tmp/startviews-shots";
const DIST = join(ui, "e2e", "out", "startviews-dist");

/** Empties the list of commands not built yet. */
const allBuilt: Plugin = {
  name: "all-built",
  setup(b) {
    b.onLoad({ filter: /[\\/]src[\\/]commands\.ts$/ }, async (args) => {
      const text = await readFile(args.path, "utf8");
      const from = text.indexOf("// --- not built yet ---");
      const to = text.indexOf("// --- end of not built yet ---");
      const contents = `${text.slice(0, from)}export const NOT_BUILT_YET: readonly CommandName[] = [];\n${text.slice(to)}`;
      return { contents, loader: "ts" };
    });
  },
};

async function bundle(): Promise<void> {
  await rm(DIST, { recursive: true, force: true });
  await mkdir(DIST, { recursive: true });
  await build({
    entryPoints: { main: join(ui, "src/main.ts"), strip: join(ui, "src/strip.ts") },
    outdir: DIST,
    bundle: true,
    format: "iife",
    target: ["es2022"],
    logLevel: "warning",
    plugins: [allBuilt],
  });
  for (const f of ["index.html", "app.css", "strip.html"]) await copyFile(join(ui, f), join(DIST, f));
}

// The native side: commands answered from a table on the next turn; an answer "hold" keeps the
// reply until the test gives it with __give(cmd, value).
const FAKE_NATIVE = fakeNative(`
  window.__held = {};
  window.__answers = {
    ${PANEL_ANSWERS}
    // The consent as the settings last written hold it, as the native side reads it.
    start_now_state: () => {
      const writes = window.__calls.filter((m) => m.cmd === "settings_write");
      const last = writes.length ? JSON.parse(writes[writes.length - 1].args.text) : {};
      return {
        claudeCode: "ready", codex: "ready", antigravity: "ready",
        agyConsent: !!(last.autoStart && last.autoStart.agyConsent === true),
        accounts: { "claude-2": "signedOut" },
      };
    },
  };
  window.__give = (cmd, value) => {
    const id = window.__held[cmd];
    delete window.__held[cmd];
    window.__tallymere.receive({ kind: "reply", id, ok: true, value });
  };
`);

const { check, failures } = checks();

const H = 3600000;

/** The realistic snapshot with a signed-out extra Claude Code account. */
function snapshot(now: number): Record<string, unknown> {
  const s = realisticSnapshot(now);
  const sec = (ms: number) => Math.round((now + ms) / 1000);
  s.accounts = [
    {
      id: "claude-2",
      tool: "claude",
      email: "side.project@mail.example",
      data: { fiveHour: { used_percentage: 64, resets_at: sec(1.5 * H) } },
      error: "not signed in",
      ageS: 4000,
    },
  ];
  s.accountDefault = { claude: { email: "me@home.example" } };
  return s;
}

/** An Auto-Starter state: everything offered, a repeat chain, a partly failed last run. */
function autoState(now: number): Record<string, unknown> {
  return {
    offers: { claudeCode: true, codex: true, antigravity: true, accounts: { "claude-2": false } },
    next: now + 2 * H,
    nextRemind: null,
    perDay: 4,
    now,
    last: {
      at: now - 3 * H,
      counted: false,
      retry: true,
      results: [
        { target: "claudeCode", outcome: "ok" },
        { target: "codex", outcome: "exit", code: 1, reason: "limit" },
      ],
    },
  };
}

async function openStartPanel(context: BrowserContext, url: string, lang: string, dark: boolean, problems: string[]): Promise<Page> {
  const page = await context.newPage();
  watch(page, problems, lang);
  await page.emulateMedia({ colorScheme: dark ? "dark" : "light" });
  const settings = {
    welcomed: true,
    lang,
    autoStart: { on: true, time: "07:00", repeat: true, interval: "5:01", targets: ["claudeCode", "codex", "antigravityGemini"], agyMode: "remind", agyConsent: false },
  };
  await openPanel(page, url, FAKE_NATIVE, { settings_read: JSON.stringify(settings), autostart_state: autoState(Date.now()) }, snapshot(Date.now()));
  await page.waitForSelector('button.go[data-target="codex"]');
  await settled(page, 30);
  return page;
}

async function panelFlow(context: BrowserContext, url: string, lang: string, dark: boolean, problems: string[]): Promise<unknown[]> {
  const tag = `${lang}-${dark ? "dark" : "light"}`;
  const page = await openStartPanel(context, url, lang, dark, problems);
  const targets = await page.$$eval("#app button.go", (els) => els.map((e) => (e as HTMLElement).dataset.target));
  check(`${tag}: start buttons for Claude Code, Codex, both Antigravity groups and the account`, ["claudeCode", "codex", "antigravityGemini", "antigravityClaude", "claudeCode@claude-2"].every((x) => targets.includes(x)), targets);
  check(`${tag}: the signed-out account's button says so`, (await page.getAttribute('button.go[data-target="claudeCode@claude-2"]', "class"))?.includes("out") === true);

  // Codex: busy while the start runs, then started.
  await page.evaluate(() => ((window as any).__answers.start_now = "hold"));
  await page.click('button.go[data-target="codex"]');
  await settled(page, 30);
  const busy = page.locator('button.go[data-target="codex"]');
  check(`${tag}: a running start disables its button`, (await busy.isDisabled()) && (await busy.getAttribute("aria-busy")) === "true");
  await page.locator('[data-card="x"]').screenshot({ path: join(SHOTS, `panel-busy-${tag}.png`) });
  await page.evaluate(() => (window as any).__give("start_now", { outcome: "ok", code: null, reason: null, model: null }));
  await page.waitForSelector('.gost.ok[data-start-msg="codex"]', { state: "attached" });
  await settled(page, 30);

  // Claude Code: not started, with the reason under the card's head.
  await page.evaluate(() => ((window as any).__answers.start_now = { outcome: "exit", code: 1, reason: "limit", model: null }));
  await page.click('button.go[data-target="claudeCode"]');
  await page.waitForSelector('[data-start-why="claudeCode"]');
  await settled(page, 30);
  const why = await page.locator('[data-start-why="claudeCode"]').innerText();
  check(`${tag}: a failed start shows its reason`, why.length > 5, why);
  await page.screenshot({ path: join(SHOTS, `panel-start-${tag}.png`), fullPage: true });
  const clipped = await overflowing(page, "#app");
  check(`${tag}: nothing sticks out of the panel`, clipped.length === 0, clipped);
  const meterItems = (await invokes(page, "set_strip_items")).pop()?.items as unknown[];

  // Antigravity before consent: the question, then the start once agreed.
  await page.evaluate(() => ((window as any).__answers.start_now = { outcome: "ok", code: null, reason: null, model: null }));
  await page.click('button.go[data-target="antigravityGemini"]');
  await page.waitForSelector("[data-start-consent]");
  await settled(page, 30);
  check(`${tag}: no start before the consent`, !(await invokes(page, "start_now")).some((a) => a.target === "antigravityGemini"));
  await page.screenshot({ path: join(SHOTS, `consent-${tag}.png`) });
  await page.click('[data-do="start-consent-yes"]');
  await page.waitForSelector('.gost.ok[data-start-msg="antigravityGemini"]', { state: "attached" });
  const written = JSON.parse(String((await invokes(page, "settings_write")).pop()?.text ?? "{}"));
  check(`${tag}: agreeing stores the consent and starts the target`, written.autoStart?.agyConsent === true && (await invokes(page, "start_now")).some((a) => a.target === "antigravityGemini"));

  // The Auto-Starter block.
  await page.setViewportSize({ width: 380, height: 1900 });
  await page.click('footer [data-do="settings"]');
  await page.waitForSelector("[data-as-next]");
  await settled(page, 30);
  const block = page.locator('[data-block="autostart"]');
  check(`${tag}: the block lists the offered targets`, (await page.$$eval("[data-as-target]", (els) => els.map((e) => (e as HTMLElement).dataset.asTarget))).join() === "claudeCode,codex,antigravityGemini,antigravityClaude");
  check(`${tag}: the last run's failure is told with the retry`, (await page.locator('[data-as-last="failed"]').count()) === 1);
  const blockClipped = await overflowing(page, '[data-block="autostart"]');
  check(`${tag}: the block fits the panel's width`, blockClipped.length === 0, blockClipped);
  await block.screenshot({ path: join(SHOTS, `autostarter-${tag}.png`) });
  // Typing a time: the field reports every key; nothing is stored before Enter.
  const writesBefore = (await invokes(page, "settings_write")).length;
  await page.focus("[data-as-time]");
  await page.keyboard.type("0830");
  await settled(page, 30);
  const typing = await page.evaluate(() => document.activeElement?.hasAttribute("data-as-time") === true);
  check(`${tag}: typing a time keeps the field and stores nothing yet`, typing && (await invokes(page, "settings_write")).length === writesBefore);
  await page.keyboard.press("Enter");
  await settled(page, 30);
  const timeWrites = (await invokes(page, "settings_write")).slice(writesBefore).map((w) => JSON.parse(String(w.text)).autoStart?.time);
  check(`${tag}: Enter stores the typed time once`, JSON.stringify(timeWrites) === '["08:30"]', timeWrites);
  // "Start it automatically" while the consent is stored already.
  await page.click('[data-do="as-agy-mode"][data-mode="auto"]');
  await page.waitForSelector('[data-as-desc="antigravity"]');
  await page.fill("[data-as-interval]", "0:30");
  await page.press("[data-as-interval]", "Enter");
  await page.waitForSelector("[data-as-invalid]");
  await settled(page, 30);
  await block.screenshot({ path: join(SHOTS, `autostarter-invalid-${tag}.png`) });
  await page.close();
  return meterItems;
}

async function meterShots(context: BrowserContext, url: string, items: unknown[], lang: string, dark: boolean, problems: string[]): Promise<void> {
  const tag = `${lang}-${dark ? "dark" : "light"}`;
  const page = await context.newPage();
  page.setDefaultTimeout(DEADLINE_MS);
  page.on("pageerror", (e) => problems.push(`meter page error (${tag}): ${e.message}`));
  await page.setViewportSize({ width: 1500, height: 300 });
  await page.addInitScript(FAKE_NATIVE);
  await page.addInitScript(() => {
    Object.defineProperty(Screen.prototype, "availWidth", { get: () => 1920 });
    Object.defineProperty(Screen.prototype, "availHeight", { get: () => 1040 });
  });
  await page.addInitScript(
    ([list, theme, code]) => {
      const w = window as any;
      w.__answers.strip_items = list;
      w.__answers.strip_layout_get = false;
      w.__answers.settings_read = JSON.stringify({ theme, lang: code });
    },
    [items, dark ? "dark" : "light", lang] as const,
  );
  await page.goto(`${url}strip.html`);
  await page.waitForSelector("#strip .go");
  await settled(page, 30);
  const starts = await page.$$eval("#strip .go", (els) => els.map((e) => [(e as HTMLElement).dataset.target, (e as HTMLElement).dataset.why ?? ""]));
  check(`meter ${tag}: the panel's start buttons with their states`, starts.some(([x, w]) => x === "claudeCode" && w === "1") && starts.some(([x, w]) => x === "codex" && w === ""), starts);
  await page.locator("#strip").screenshot({ path: join(SHOTS, `meter-${tag}.png`), omitBackground: true });
  await page.click('#strip .go[data-target="claudeCode"]');
  await page.click('#strip .go[data-target="codex"]');
  const emits = (await page.evaluate(() => (window as any).__calls as Msg[])).filter((m) => m.kind === "emit");
  check(`meter ${tag}: a failed start asks for its reason, a started one starts again`, JSON.stringify(emits.map((m) => [m.event, m.payload])) === '[["start-why","claudeCode"],["start-now","codex"]]', emits);
  await page.close();
}

export async function main(): Promise<number> {
  await bundle();
  const browser = await launch({
    dist: DIST,
    shots: SHOTS,
    viewport: { width: 380, height: 900 },
    deviceScaleFactor: 2,
  });
  const { context } = browser;
  const problems: string[] = [];
  try {
    for (const lang of ["en", "de"]) {
      for (const dark of [false, true]) {
        const items = await panelFlow(context, browser.url, lang, dark, problems);
        await meterShots(context, browser.url, items, lang, dark, problems);
      }
    }
    check("no page errors and no policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  report("start view", failures());
  return failures();
}
