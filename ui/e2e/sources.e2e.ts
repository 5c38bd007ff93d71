// The welcome view, the settings view's Sources block and the GitHub sign-in in Chromium at the
// panel's width, in English, German and Japanese, with a fake native side: a first run, "Set up"
// into a guide, a key refused and one saved, a source switched off, the sign-in with a device
// code, and Back to the welcome view. Pictures go to /tmp/sources-shots/.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { checks, fakeNative, fire, invokes, launch, openPanel, PANEL_ANSWERS, overflowing, settled, watch, type Msg } from "./harness";
import { cards, realisticSnapshot } from "../test/fixtures/snapshots";

const shots = "/tmp/sources-shots";

// Answers are values or functions of the arguments; a function that throws answers a failure
// with its message. The fake keeps one stored key (OpenRouter's) and a GitHub application.
const FAKE_NATIVE = fakeNative(`
  window.__keys = { openrouter: "••••9f2c" };
  window.__flow = { state: "idle" };
  window.__answers = {
    settings_read: "{}",
    ${PANEL_ANSWERS}
    provider_key_state: (a) => window.__keys[a.id] ? { set: true, masked: window.__keys[a.id] } : { set: false, masked: null },
    manus_key_state: (a) => window.__answers.provider_key_state(a),
    provider_key_save: (a) => {
      if (a.key.trim() !== "sk-good-key-0042") throw new Error("DeepSeek key not accepted");
      window.__keys[a.id] = "••••0042";
      return "••••0042";
    },
    github_device_state: () => ({ available: true, signedIn: window.__flow.state === "done", flow: window.__flow }),
    github_device_start: () => (window.__flow = { state: "waiting", userCode: "WDJB-MJHT", expiresAt: Date.now() + 900000 }),
    provider_visibility_set: (a) => ({ [a.id]: a.visibility }),
  };
`);

const { check, failures } = checks();

/** A first run's snapshot: Claude Code, Codex and Antigravity read; DeepSeek and Grok found. */
function firstSnapshot(now: number): Record<string, unknown> {
  const s = realisticSnapshot(now);
  s.providers = cards({
    a: { state: "not_running", detected: true },
    x: { state: "ok", detected: true, reading: { windows: [] } },
    c: { state: "auth_needed", detected: true, error: "claude: not signed in" },
    g: { state: "detected_not_configured", detected: true },
    openrouter: { state: "ok", detected: true, reading: { windows: [] } },
    deepseek: { state: "detected_not_configured", detected: true },
    copilot: { state: "detected_not_configured", detected: true },
  });
  s.claude = null;
  s.claudeError = "claude: not signed in";
  s.antigravity = null;
  s.antigravityError = "Antigravity is not running";
  return s;
}

const openSources = (page: Page, url: string, lang: string): Promise<void> =>
  openPanel(page, url, FAKE_NATIVE, { settings_read: JSON.stringify({ lang }), providers_detect: null }, firstSnapshot(Date.now()));

async function fits(page: Page, what: string): Promise<void> {
  const clipped = await overflowing(page, "#app", { cuts: true });
  check(`${what} fits the panel's width`, clipped.length === 0, clipped);
}

async function welcomeView(page: Page, lang: string): Promise<void> {
  const words = await page.$$eval("[data-tool]", (els) =>
    els.map((e) => `${(e as HTMLElement).dataset.tool}:${(e as HTMLElement).dataset.toolState}:${e.querySelector("[data-src-setup]") ? "chip" : "-"}`),
  );
  check(
    `${lang}: the welcome view lists the five tools with their words`,
    JSON.stringify(words) === JSON.stringify(["c:signedOut:chip", "x:ready:-", "a:closed:chip", "g:found:-", "m:key:chip"]),
    words,
  );
  check(`${lang}: the page is in that language`, (await page.evaluate(() => document.documentElement.lang)) === lang);
  await fits(page, `${lang}: the welcome view`);
  await page.screenshot({ path: join(shots, `welcome-${lang}.png`), fullPage: true });
}

async function sourcesBlock(page: Page, lang: string): Promise<void> {
  await page.click('[data-tool="m"] [data-src-setup]');
  await page.waitForSelector('[data-src-guide="m"]');
  await settled(page);
  const inView = await page.evaluate(() => {
    const list = document.querySelector<HTMLElement>("#app > .scroll")!;
    const r = document.querySelector<HTMLElement>('[data-src="m"]')!.getBoundingClientRect();
    const l = list.getBoundingClientRect();
    return r.top >= l.top - 1 && r.top < l.bottom;
  });
  check(`${lang}: Set up opens the settings with Manus's guide in view`, inView);
  const found = await page.$$eval(".src", (els) =>
    els.filter((e) => !e.closest("[data-src-more]")).map((e) => (e as HTMLElement).dataset.src),
  );
  check(`${lang}: the found sources have switches`, JSON.stringify(found) === '["a","x","c","g","openrouter","deepseek","copilot"]', found);
  await fits(page, `${lang}: the Sources block`);
  await page.screenshot({ path: join(shots, `sources-${lang}.png`), fullPage: true });

  // A wrong DeepSeek key, then the right one with Enter.
  await page.click('[data-do="src-how"][data-src="deepseek"]');
  await page.fill('input[data-src-key="deepseek"]', "sk-wrong");
  await page.click('[data-do="src-key-save"][data-src="deepseek"]');
  await page.waitForFunction(() => !/…/.test(document.querySelector('[data-src="deepseek"] [data-src-msg]')?.textContent ?? "…"));
  const field = await page.inputValue('input[data-src-key="deepseek"]');
  check(`${lang}: a refused key leaves the field empty`, field === "", field);
  if (lang === "en") {
    const msg = await page.locator('[data-src="deepseek"] [data-src-msg]').innerText();
    check("en: a refused key says so", msg === "DeepSeek did not accept this key. Check that you copied all of it, or make a new one.", msg);
  }
  await page.fill('input[data-src-key="deepseek"]', "sk-good-key-0042");
  await page.press('input[data-src-key="deepseek"]', "Enter");
  await page.waitForSelector('[data-src="deepseek"] [data-src-key-in-use]');
  const saves = await invokes(page, "provider_key_save");
  check(`${lang}: Enter saves the key as typed`, JSON.stringify(saves.map((a) => a.key)) === '["sk-wrong","sk-good-key-0042"]', saves);
  await settled(page);
  await fits(page, `${lang}: a guide with its messages`);
  await page.screenshot({ path: join(shots, `sources-key-${lang}.png`), fullPage: true });

  // Grok switched off stays in the list.
  await page.click('[data-src-switch="g"]');
  await page.waitForFunction(() => (window as any).__calls.some((m: Msg) => m.cmd === "provider_visibility_set"));
  await settled(page);
  const vis = await page.getAttribute('.src[data-src="g"]', "data-src-vis");
  check(`${lang}: a switched-off source stays in the found list, off`, vis === "hide", vis);
}

async function deviceFlow(page: Page, lang: string): Promise<void> {
  await page.click('[data-do="src-how"][data-src="copilot"]');
  await page.click('[data-do="src-device-start"]');
  await page.waitForSelector("[data-src-device-code]");
  await settled(page);
  const code = await page.locator("[data-src-device-code]").innerText();
  check(`${lang}: the device code shows`, code === "WDJB-MJHT", code);
  await fits(page, `${lang}: the device code`);
  await page.locator('[data-src-guide="copilot"]').screenshot({ path: join(shots, `device-code-${lang}.png`) });
  await page.evaluate(() => ((window as any).__flow = { state: "done" }));
  await page.waitForSelector('[data-src-device="signed-in"]', { timeout: 5000 });
  await settled(page);
  await fits(page, `${lang}: the signed-in state`);
  await page.locator('[data-src-guide="copilot"]').screenshot({ path: join(shots, `device-done-${lang}.png`) });
}

export async function main(): Promise<number> {
  const browser = await launch({
    shots,
    viewport: { width: 380, height: 760 },
  });
  const { context } = browser;
  const problems: string[] = [];
  try {
    for (const lang of ["en", "de", "ja"]) {
      const page = await context.newPage();
      watch(page, problems, lang);
      await openSources(page, browser.url, lang);
      await welcomeView(page, lang);
      await sourcesBlock(page, lang);
      await deviceFlow(page, lang);
      await page.click('footer [data-do="back"]');
      await settled(page);
      check(`${lang}: Back returns to the welcome view`, (await page.$("[data-welcome]")) !== null);
      check(`${lang}: detection runs again for the tool list`, (await invokes(page, "providers_detect")).length === 2);
      await page.click('[data-do="welcome-done"]');
      await settled(page);
      const written = (await invokes(page, "settings_write")).map((a) => JSON.parse(String(a.text)));
      check(`${lang}: Start saves the welcome as done`, written.at(-1)?.welcomed === true, written.at(-1));
      await page.close();
    }
    check("no page errors or policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  return failures();
}
