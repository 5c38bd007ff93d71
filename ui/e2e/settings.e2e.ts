// The settings view in Chromium at the panel's width, with a fake native side: every block in
// English, German and Japanese (no element sticks out sideways; a screenshot of each goes to
// /tmp/settings-shots/), then the controls a person uses most: the tray's cap, the meter, the
// language picker, the phone channel with its QR codes, and typing while a snapshot arrives.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { checks, fakeNative, fire, invokes, launch, openPanel, PANEL_ANSWERS, overflowing, report, settled, watch } from "./harness";
import { realisticSnapshot } from "../test/fixtures/snapshots";

const shots = "/tmp/settings-shots";
const WIDTH = 380;

const FAKE_NATIVE = fakeNative(`
  window.__answers = {
    settings_read: JSON.stringify({ welcomed: true }),
    ${PANEL_ANSWERS}
    ntfy_host: "ntfy.sh",
    autostart_get: true,
    check_update: { current: "1.0.37", latest: "1.0.38", newer: true },
    accounts_state: {
      list: [{ id: "claude-2", tool: "claude", email: "work@corp.example", plan: null, signedIn: true }],
      defaults: { claude: "me@home.example", codex: null },
      installed: { claude: true, codex: true },
      max: 3,
    },
  };
`);

const { check, failures } = checks();

const lastSaved = async (page: Page): Promise<Record<string, unknown>> => {
  const writes = await invokes(page, "settings_write");
  return JSON.parse(String(writes[writes.length - 1]?.text ?? "{}"));
};

async function snapshot(page: Page): Promise<void> {
  await fire(page, "snapshot", realisticSnapshot(Date.now()));
  await settled(page);
}

async function openSettings(page: Page, url: string, settings: Record<string, unknown>): Promise<void> {
  await openPanel(page, url, FAKE_NATIVE, { settings_read: JSON.stringify({ welcomed: true, ...settings }) }, realisticSnapshot(Date.now()));
  await page.click('footer [data-do="settings"]');
  await page.waitForSelector('[data-block="about"]');
  await settled(page);
}

const blocksOf = (page: Page) =>
  page.$$eval("[data-block]", (els) => els.map((e) => (e as HTMLElement).dataset.block));

async function walk(page: Page, lang: string): Promise<void> {
  const blocks = await blocksOf(page);
  const want = ["menubar", "meter", "limits", "autostart", "alerts", "phone", "general", "sources", "accounts", "about"];
  check(`${lang}: the blocks in their order`, JSON.stringify(blocks) === JSON.stringify(want), blocks);
  check(`${lang}: the page is in that language`, (await page.evaluate(() => document.documentElement.lang)) === lang);
  // The language list and both QR boxes open, so that every part of the view is measured.
  await page.click("[data-lang-toggle]");
  await page.click('[data-do="ntfy-new"]');
  await settled(page);
  await page.evaluate(() => {
    for (const d of document.querySelectorAll<HTMLDetailsElement>("details")) d.open = true;
  });
  await page.click('[data-do="test-notify"]');
  await page.click('[data-do="quit"]');
  await settled(page);
  const out = await overflowing(page, "#app", { cuts: true, page: true });
  check(`${lang}: nothing sticks out of the panel`, out.length === 0, out);
  await page.screenshot({ path: join(shots, `settings-${lang}.png`), fullPage: true });
}

export async function main(): Promise<number> {
  const browser = await launch({
    shots,
    // Tall enough that the whole list shows without scrolling.
    viewport: { width: WIDTH, height: 4600 },
  });
  const { context } = browser;
  const problems: string[] = [];
  try {
    for (const lang of ["en", "de", "ja"]) {
      const page = await context.newPage();
      watch(page, problems, lang);
      await openSettings(page, browser.url, { lang, strip: true, bar: ["c:main"] });
      await walk(page, lang);
      await page.close();
    }

    {
      const page = await context.newPage();
      watch(page, problems, "controls");
      await openSettings(page, browser.url, { lang: "en" });

      // The tray takes five models at most; the other boxes wait until one is unticked.
      const boxes = page.locator("[data-bar]");
      const count = await boxes.count();
      for (let i = 0; i < 5; i++) await boxes.nth(i).check();
      await settled(page);
      const disabled = await page.$$eval("[data-bar]", (els) => els.map((e) => (e as HTMLInputElement).disabled));
      check("five tray models disable the rest", count > 5 && disabled.slice(5).every(Boolean) && !disabled.slice(0, 5).some(Boolean), disabled);
      check("the tray list is saved", ((await lastSaved(page)).bar as unknown[]).length === 5, await lastSaved(page));
      await page.locator("[data-bar]").nth(0).uncheck();
      await settled(page);
      const again = await page.$$eval("[data-bar]", (els) => els.filter((e) => (e as HTMLInputElement).disabled).length);
      check("unticking one enables them again", again === 0, again);

      // The meter: on, its own list appears; off again while the tray is hidden shows the tray.
      await page.check("[data-strip]");
      await page.waitForSelector("[data-strip-pick]");
      await page.check("[data-hide-tray]");
      await page.uncheck("[data-strip]");
      await settled(page);
      const saved = await lastSaved(page);
      check("switching the meter off shows the tray again", saved.strip === false && saved.hideTray === false, saved);
      check("the meter was asked on, then off, in turn", JSON.stringify(await invokes(page, "strip_set")) === '[{"on":true},{"on":false}]', await invokes(page, "strip_set"));
      check("the tray icons were hidden, then shown", JSON.stringify(await invokes(page, "tray_visible")) === '[{"on":false},{"on":true}]', await invokes(page, "tray_visible"));

      // The language picker.
      await page.click("[data-lang-toggle]");
      await page.click('[data-lang-opt="de"]');
      await settled(page);
      check("a language picked applies at once", (await page.locator('[data-block="general"] h3').innerText()) === "Allgemein", await page.locator('[data-block="general"] h3').innerText());
      check("and is saved", (await lastSaved(page)).lang === "de");
      await page.click("[data-lang-toggle]");
      await page.click('[data-lang-opt="en"]');
      await settled(page);

      // A pasted channel address keeps only the name; the QR boxes show it.
      await page.click('[data-do="ntfy-own"]');
      const focused = await page.evaluate(() => document.activeElement?.hasAttribute("data-ntfy") ?? false);
      check("typing one's own channel puts the caret in the field", focused);
      await page.keyboard.type("HTTPS://ntfy.sh/My Topic!");
      await page.keyboard.press("Enter");
      await settled(page);
      check("the pasted address is stored as the name alone", (await lastSaved(page)).ntfyTopic === "MyTopic", await lastSaved(page));
      check("the field shows the stored name", (await page.inputValue("[data-ntfy]")) === "MyTopic");

      // Typing while a snapshot arrives: the text, the caret and the focus stay.
      await page.fill("[data-ntfy]", "");
      await page.keyboard.type("half-typed");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("ArrowLeft");
      // A new account in the answer makes the block draw anew after the snapshot.
      await page.evaluate(() => {
        const a = (window as any).__answers.accounts_state;
        a.list = [...a.list, { id: "codex-2", tool: "codex", email: null, plan: null, signedIn: null }];
      });
      await snapshot(page);
      await page.waitForSelector('[data-acct-row="codex-2"]');
      const kept = await page.evaluate(() => {
        const el = document.activeElement as HTMLInputElement | null;
        return { ntfy: el?.hasAttribute("data-ntfy"), value: el?.value, at: el?.selectionStart };
      });
      check("a snapshot while typing keeps the text, caret and focus", kept.ntfy === true && kept.value === "half-typed" && kept.at === 8, kept);

      // The update line of an automatic check: escaped, with its button.
      const line = await page.locator("[data-update]").innerText();
      check("the automatic check's news shows in About", line.startsWith("Version 1.0.38 is available."), line);
      await page.screenshot({ path: join(shots, "settings-controls-en.png"), fullPage: true });
      await page.close();
    }

    {
      const page = await context.newPage();
      watch(page, problems, "dark");
      await page.emulateMedia({ colorScheme: "dark" });
      await openSettings(page, browser.url, { lang: "fi", strip: true });
      const out = await overflowing(page, "#app", { cuts: true, page: true });
      check("fi, dark: nothing sticks out of the panel", out.length === 0, out);
      await page.screenshot({ path: join(shots, "settings-fi-dark.png"), fullPage: true });
      await page.close();
    }
    {
      // Without a channel the store codes are drawn open; a new channel closes them: the engine's
      // toggle event for the box drawn open is not the user's choice.
      const page = await context.newPage();
      watch(page, problems, "store codes");
      await openSettings(page, browser.url, { lang: "en" });
      const storeOpen = () => page.$eval("[data-store-qrs]", (d) => (d as HTMLDetailsElement).open);
      check("the store codes are open while no channel is set", await storeOpen());
      await page.click('[data-do="ntfy-new"]');
      await settled(page);
      check("a new channel closes the store codes", !(await storeOpen()));
      await page.close();
    }
    {
      // A program the system's package manager installed: the check offers no install, and an
      // install refused for that reason says so, in the user's language, rather than failing.
      const page = await context.newPage();
      watch(page, problems, "package manager");
      const managed = { current: "1.0.37", latest: "1.0.38", managed: true, newer: true };
      await openPanel(page, browser.url, FAKE_NATIVE, { settings_read: JSON.stringify({ welcomed: true, lang: "de" }), check_update: managed }, realisticSnapshot(Date.now()));
      await page.click('footer [data-do="settings"]');
      await page.waitForSelector('[data-block="about"]');
      await page.click('[data-do="check-update"]');
      await page.waitForFunction(() => document.querySelector("[data-update]")?.textContent?.includes("Paketverwaltung"));
      await settled(page);
      const line = await page.locator("[data-update]").innerText();
      check("de: the check names the package manager", line === "Version 1.0.38 ist verfügbar. Tallymere wurde mit der Paketverwaltung des Systems installiert; aktualisieren Sie es mit der Paketverwaltung.", line);
      check("de: no install is offered for it", (await page.locator('[data-do="install-update"]').count()) === 0);
      await page.locator('[data-block="about"]').screenshot({ path: join(shots, "settings-package-manager-de.png") });

      await page.evaluate(() => {
        const answers = (window as any).__answers;
        answers.check_update = { current: "1.0.37", latest: "1.0.38", newer: true };
        answers.install_update = () => {
          throw new Error("Tallymere was installed by the system's package manager; update it with the package manager");
        };
      });
      await page.click('[data-do="check-update"]');
      await page.click('[data-update] [data-do="install-update"]');
      await page.waitForFunction(() => {
        const text = document.querySelector("[data-update]")?.textContent ?? "";
        return text.includes("Paketverwaltung") && !text.includes("1.0.38");
      });
      await settled(page);
      const refused = await page.locator("[data-update]").innerText();
      check("de: a refused install says why", refused === "Tallymere wurde mit der Paketverwaltung des Systems installiert; aktualisieren Sie es mit der Paketverwaltung.", refused);
      await page.close();
    }
    check("no page errors and no policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  report("settings", failures());
  return failures();
}
