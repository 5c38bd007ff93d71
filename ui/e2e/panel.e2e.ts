// The panel in Chromium, served with the program's policy, with a fake native side: cards,
// card order by dragging and by keyboard, both themes, and the window height it asks for.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { checks, fakeNative, fire, invokes, calls, launch, openPanel, PANEL_ANSWERS, report, settled, ui, watch } from "./harness";
import type { HistoryPoint } from "../src/historyStore";
import { historyAnswer } from "../test/fixtures/historyAnswer";
import { cards, realisticSnapshot } from "../test/fixtures/snapshots";

const shots = join(ui, "e2e", "out");

// The native side as the page sees it: every posted message is recorded; commands are answered
// from a table on the next turn.
const FAKE_NATIVE = fakeNative(`
  window.__answers = {
    settings_read: JSON.stringify({ welcomed: true }),
    ${PANEL_ANSWERS}
  };
`);

const { check, failures } = checks();

const cardKeys = (page: Page) =>
  page.$$eval("#app > .scroll > [data-card]", (els) => els.map((e) => (e as HTMLElement).dataset.card));
const sendSnapshot = (page: Page, snap: unknown) =>
  fire(page, "snapshot", snap);

const KEYED = ["openrouter", "deepseek", "kimi", "minimax", "openai", "anthropic"];

// A snapshot whose six keyed cards carry readings shaped as the native mappings make them.
function keyedSnapshot(now: number): Record<string, unknown> {
  const H = 3600000;
  const none = { windows: [], balances: [], spend: [], used: [], detail: [] };
  const ok = (reading: Record<string, unknown>) => ({ state: "ok", detected: true, reading: { ...none, ...reading } });
  return {
    ...realisticSnapshot(now),
    providers: cards({
      openrouter: ok({
        windows: [{ id: "openrouter:key", kind: "w", leftPct: 25, resetsAt: now + 50 * H, mins: 10080, groupId: "openrouter:main" }],
        spend: [{ id: "openrouter:usage", amount: 7.25, currency: "USD" }],
      }),
      deepseek: ok({
        balances: [
          { id: "deepseek:CNY", amount: 12.5, unit: "money", currency: "CNY" },
          { id: "deepseek:USD", amount: 3, unit: "money", currency: "USD" },
        ],
      }),
      kimi: ok({ balances: [{ id: "kimi:balance", amount: 4.5, unit: "money", currency: "USD" }] }),
      minimax: ok({
        plan: "Max",
        windows: [
          { id: "minimax:general:5h", kind: "s", leftPct: 80, resetsAt: now + 2 * H, mins: 300, groupId: "minimax:general" },
          { id: "minimax:general:w", kind: "w", leftPct: 40, resetsAt: now + 90 * H, mins: 10080, groupId: "minimax:general" },
        ],
      }),
      openai: ok({ spend: [{ id: "openai:month", amount: 3.75, currency: "USD", period: "mo" }] }),
      anthropic: ok({
        spend: [
          { id: "anthropic:month", amount: 12.34, currency: "USD", period: "mo" },
          { id: "anthropic:month:EUR", amount: 0.5, currency: "EUR", period: "mo" },
        ],
      }),
    }),
  };
}

async function lastSettings(page: Page): Promise<Record<string, unknown>> {
  const writes = await invokes(page, "settings_write");
  const last = writes[writes.length - 1];
  return last ? JSON.parse(String(last.text)) : {};
}

async function dragCard(page: Page, key: string, targetKey: string, dy = -4): Promise<void> {
  const head = page.locator(`[data-card="${key}"] > h2`);
  const target = page.locator(`[data-card="${targetKey}"]`);
  const h = (await head.boundingBox())!;
  const t = (await target.boundingBox())!;
  await page.mouse.move(h.x + 20, h.y + h.height / 2);
  await page.mouse.down();
  const endY = t.y + dy;
  for (let i = 1; i <= 8; i++) await page.mouse.move(h.x + 20, h.y + h.height / 2 + ((endY - h.y) * i) / 8);
  await page.mouse.up();
}

async function heightCheck(page: Page, label: string): Promise<void> {
  await settled(page);
  const sizes = await invokes(page, "resize_popover");
  const asked = Number(sizes[sizes.length - 1]?.height);
  const expected = await page.evaluate(() => {
    const h = (s: string) => (document.querySelector(s) as HTMLElement | null)?.offsetHeight ?? 0;
    const chrome = h("#app > footer") + h("#app > .grab") + h("[data-update-main]") + 2;
    const list = document.querySelector("#app > .scroll") as HTMLElement;
    return Math.min(list.scrollHeight + chrome, Math.max(120, screen.availHeight - 12));
  });
  check(`${label}: resize_popover asks for the content height`, asked === expected && asked >= 120, { asked, expected });
}

/** The native side's answer of a day of readings, every ten minutes, that meets the fixture's
 * levels now. */
function dayOfHistory(now: number): string {
  const points: HistoryPoint[] = [];
  const M = 60000;
  for (let m = 24 * 60; m >= 10; m -= 10) {
    const at = now - m * M;
    const fiveHour = m <= 150 ? Math.round(63 + (37 * m) / 150) : Math.round(40 + ((m % 300) / 300) * 60);
    points.push({ at, id: "c:5h", left: fiveHour });
    points.push({ at, id: "c:w", left: Math.round(42 + (18 * m) / 1440) });
  }
  return historyAnswer(points, false);
}

export async function main(): Promise<number> {
  const browser = await launch({
    shots,
    viewport: { width: 380, height: 620 },
  });
  const { context } = browser;
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const problems: string[] = [];
    watch(page, problems);
    const now = Date.now();
    const snap = realisticSnapshot(now);
    await openPanel(page, browser.url, FAKE_NATIVE, { history_read: dayOfHistory(now) }, snap);

    // Cards and what they say.
    check("cards in their natural order", JSON.stringify(await cardKeys(page)) === JSON.stringify(["a", "x", "c", "openrouter", "minimax"]), await cardKeys(page));
    const text = (sel: string) => page.locator(sel).innerText();
    const claude = await text('[data-card="c"]');
    check("Claude Code card shows its 5-hour and weekly cells", claude.includes("63% left") && claude.includes("42% left"), claude);
    check("Claude Code model group is named", claude.includes("Opus"), claude);
    const codex = await text('[data-card="x"]');
    check("Codex card shows the plan and both windows", codex.includes("Plan: plus") && codex.includes("77% left") && codex.includes("59% left"), codex);
    const ag = await text('[data-card="a"]');
    check("Antigravity card shows both model groups", ag.includes("Gemini models") && ag.includes("Claude and GPT models") && ag.includes("62% left"), ag);
    const or = await text('[data-card="openrouter"]');
    check("OpenRouter card shows balance and spend", or.includes("Balance: 12.50 USD") && or.includes("Spent this month: 7.25 USD"), or);
    const mm = await text('[data-card="minimax"]');
    check("MiniMax card shows its windows", mm.includes("72% left") && mm.includes("90% left") && mm.includes("Plan: Plus"), mm);
    check("use-now line names the tool with most left", (await text("[data-usenow]")).includes("Antigravity has the most left right now (62%)"), await text("[data-usenow]"));
    const bar = await page.locator('[data-card="c"] .cell .bar i').first().getAttribute("style");
    check("bar width follows the percentage (inline style allowed by the policy)", (await page.locator('[data-card="c"] .cell .bar i').first().evaluate((e) => (e as HTMLElement).style.width)) === "63%", bar);
    const acks = await invokes(page, "ack");
    check("snapshot is acknowledged with its time", acks.some((a) => a.at === now), acks);
    check("accounts_enable is sent once", (await invokes(page, "accounts_enable")).length === 1);
    await heightCheck(page, "main view");

    // The six keyed sources, with readings as the native side writes them: balances, spend
    // and windows.
    await sendSnapshot(page, keyedSnapshot(now));
    await settled(page);
    const keyedCards = (await cardKeys(page)).filter((k) => KEYED.includes(k as string));
    check("every keyed card is shown", KEYED.every((k) => keyedCards.includes(k)), keyedCards);
    const keyedText = async (id: string) => (await page.locator(`[data-card="${id}"]`).textContent()) ?? "";
    const orText = await keyedText("openrouter");
    check("OpenRouter card shows its key window", orText.includes("25% left"), orText);
    const dsText = await keyedText("deepseek");
    check("DeepSeek card shows a balance per currency", dsText.includes("12.50 CNY") && dsText.includes("3.00 USD"), dsText);
    const kimiText = await keyedText("kimi");
    check("Kimi card shows its balance", kimiText.includes("4.50 USD"), kimiText);
    const mmText = await keyedText("minimax");
    check("MiniMax card shows both windows of its model", mmText.includes("80% left") && mmText.includes("40% left"), mmText);
    const oaText = await keyedText("openai");
    check("OpenAI card shows the month's spend", oaText.includes("3.75 USD"), oaText);
    const anText = await keyedText("anthropic");
    check("Anthropic card shows the spend in each currency", anText.includes("12.34 USD") && anText.includes("0.50 EUR"), anText);
    await sendSnapshot(page, snap);
    await settled(page);

    // Light theme.
    const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    check("light palette", (await bg()) === "rgb(247, 247, 250)", await bg());
    await page.screenshot({ path: join(shots, "panel-light.png"), fullPage: true });

    // Pace, time marks, reset lines, forecast and sparklines from the history.
    const mark = await page.locator('[data-card="c"] [data-mark]').first().evaluate((e) => {
      const m = e.getBoundingClientRect();
      const b = e.parentElement!.getBoundingClientRect();
      return { left: (e as HTMLElement).style.left, inside: m.left >= b.left - 2 && m.right <= b.right + 2, h: m.height };
    });
    check("the 5-hour cell's time mark sits at half its bar", mark.left === "50%" && mark.inside && mark.h > 6, mark);
    check("every counting cell has a reset line", (await page.locator('[data-card="c"] [data-reset]').count()) === 3);
    check("the weekly fall forecasts a run-out", (await text('[data-open="c:main"] [data-forecast]')).startsWith("At this pace, a limit runs out around"));
    await page.click('[data-open="c:main"] .cells');
    await settled(page);
    const sparks = await page.$$eval('[data-open="c:main"] svg.spark', (els) => els.map((e) => e.getBoundingClientRect().width));
    check("an opened group draws 24-hour and 7-day sparklines across the cell", sparks.length === 4 && sparks.every((w) => w > 300), sparks);
    await page.screenshot({ path: join(shots, "panel-detail.png"), fullPage: true });
    await page.click('[data-open="c:main"] .cells');
    const trays = await invokes(page, "set_tray_items");
    const tray = (trays[trays.length - 1]?.items ?? []) as { title: string; level: number }[];
    check("the tray gets the group with least left", tray.length === 1 && tray[0]!.title === "AG Claude/GPT 18% left", tray);

    // The history view.
    await page.click('[data-do="history"]');
    await page.click('[data-do="hist-group"][data-group="c:main"]');
    await settled(page);
    const chart = await page.evaluate(() => {
      const svg = document.querySelector("[data-chart] svg")!.getBoundingClientRect();
      const ax = [...document.querySelectorAll("[data-chart] .ax")].map((a) => a.getBoundingClientRect());
      return { w: svg.width, h: svg.height, ax: ax.map((a) => Math.round(a.top + a.height / 2 - svg.top)), axRight: Math.max(...ax.map((a) => a.right)), svgLeft: svg.left };
    });
    check("the history chart fills the card with its scale beside it", chart.w > 280 && chart.h === 90 && chart.axRight <= chart.svgLeft + 1, chart);
    check("the scale labels sit at 100, 50 and 0", Math.abs(chart.ax[0]! - 7) <= 2 && Math.abs(chart.ax[1]! - 45) <= 2 && Math.abs(chart.ax[2]! - 83) <= 2, chart.ax);
    await page.screenshot({ path: join(shots, "panel-history.png"), fullPage: true });
    await heightCheck(page, "history view");
    await page.click('[data-do="back"]');

    // Percent mode and hiding a group.
    await page.click('[data-card="c"] [data-do="mode"][data-used="1"]');
    check("used mode shows the used share", (await text('[data-card="c"]')).includes("37% used"));
    check("used mode is saved", JSON.stringify((await lastSettings(page)).used) === '["c"]');
    await page.click('[data-card="c"] [data-do="mode"][data-used="0"]');
    await page.hover('[data-open="c:m:Opus"]');
    await page.click('[data-hide="c:m:Opus"]');
    check("a hidden group leaves the view", (await page.locator('[data-open="c:m:Opus"]').count()) === 0);
    check("the hidden group is saved", JSON.stringify((await lastSettings(page)).hidden) === '["c:m:Opus"]');
    await heightCheck(page, "after hiding");

    // Card drag.
    const writesBefore = (await invokes(page, "settings_write")).length;
    const h = (await page.locator('[data-card="c"] > h2').boundingBox())!;
    await page.mouse.move(h.x + 20, h.y + 5);
    await page.mouse.down();
    await page.mouse.move(h.x + 20, h.y + 7);
    await page.mouse.up();
    check("a press that moves less than 4 px saves nothing", (await invokes(page, "settings_write")).length === writesBefore);
    await dragCard(page, "c", "a");
    check("dragging Claude Code above Antigravity reorders the cards", JSON.stringify(await cardKeys(page)) === JSON.stringify(["c", "a", "x", "openrouter", "minimax"]), await cardKeys(page));
    const order = (await lastSettings(page)).cardOrder as string[];
    check("the drag saves the card order", Array.isArray(order) && order[0] === "c" && order[1] === "a", order);
    await sendSnapshot(page, realisticSnapshot(now + 60000));
    await settled(page);
    check("the saved order holds for the next snapshot", JSON.stringify(await cardKeys(page)) === JSON.stringify(["c", "a", "x", "openrouter", "minimax"]), await cardKeys(page));
    // A snapshot during a drag waits for the drop.
    const hc = (await page.locator('[data-card="c"] > h2').boundingBox())!;
    await page.mouse.move(hc.x + 20, hc.y + 5);
    await page.mouse.down();
    await page.mouse.move(hc.x + 20, hc.y + 15);
    const marked = await page.evaluate(() => { (document.querySelector('[data-card="c"]') as any).__mark = 1; return 1; });
    const mid = realisticSnapshot(now + 120000);
    (mid.claude as Record<string, unknown>).fiveHour = { used_percentage: 1, resets_at: Math.round((now + 7200000) / 1000) };
    await sendSnapshot(page, mid);
    await settled(page);
    check("a snapshot during a drag is not drawn yet", marked === 1 && (await page.evaluate(() => (document.querySelector('[data-card="c"]') as any).__mark === 1)));
    await page.mouse.move(hc.x + 20, hc.y + 5);
    await page.mouse.up();
    await settled(page);
    check("the drop draws the waiting snapshot", (await text('[data-card="c"]')).includes("99% left"), await text('[data-card="c"]'));
    await page.focus('[data-card="c"] > h2');
    await page.keyboard.press("Alt+ArrowDown");
    check("Alt+Down moves the focused card down", JSON.stringify(await cardKeys(page)) === JSON.stringify(["a", "c", "x", "openrouter", "minimax"]), await cardKeys(page));
    check("the moved card keeps the focus", await page.evaluate(() => document.activeElement?.closest("[data-card]")?.getAttribute("data-card") === "c"));

    // Dark theme: the system preference alone does not override a chosen light theme.
    await page.click('[data-do="theme-flip"]');
    check("day / night button switches to dark", (await page.evaluate(() => document.documentElement.dataset.theme)) === "dark");
    check("dark palette", (await bg()) === "rgb(23, 23, 31)", await bg());
    check("the theme is saved", (await lastSettings(page)).theme === "dark");
    const emits = (await calls(page)).filter((m) => m.kind === "emit" && m.event === "theme");
    check("the meter is told about the theme", emits.some((m) => m.payload === "dark"), emits);
    check("the button now shows the sun", (await page.locator('[data-do="theme-flip"] [data-icon]').getAttribute("data-icon")) === "sun");
    await page.mouse.move(0, 0);
    await settled(page);
    await page.screenshot({ path: join(shots, "panel-dark.png"), fullPage: true });
    await page.emulateMedia({ colorScheme: "dark" });
    await page.click('[data-do="theme-flip"]');
    check("a chosen light theme wins over a dark system", (await bg()) === "rgb(247, 247, 250)", await bg());

    // The drag bar pins the panel; its buttons do not.
    const pinsBefore = (await invokes(page, "set_pinned")).length;
    await page.click('[data-do="on-top"]');
    check("a bar button does not pin", (await invokes(page, "set_pinned")).length === pinsBefore);
    check("the on-top button turns it off", (await invokes(page, "set_on_top")).some((a) => a.on === false));
    await page.click(".grab .hint");
    check("pressing the bar pins the panel and starts the window drag", (await invokes(page, "set_pinned")).some((a) => a.on === true) && (await calls(page)).filter((m) => m.kind === "window" && (m as any).op === "start_dragging").length === 1);
    const offered = await page.waitForSelector('[data-do="unpin"]').then(
      () => true,
      () => false,
    );
    check("the pinned bar offers unpinning", offered);
    if (offered) {
      const unpinsBefore = (await invokes(page, "set_pinned")).filter((a) => a.on === false).length;
      await page.click('[data-do="unpin"]');
      const gone = await page.waitForSelector('[data-do="unpin"]', { state: "detached" }).then(
        () => true,
        () => false,
      );
      const unpins = (await invokes(page, "set_pinned")).filter((a) => a.on === false).length;
      check("unpinning tells the shell and takes the button away", gone && unpins === unpinsBefore + 1, { gone, unpins });
    }

    // An old reading greys its groups, hot pace or not: the plain track, the muted fill.
    {
      const other = await context.newPage();
      watch(other, problems, "old", false);
      await openPanel(other, browser.url, FAKE_NATIVE, {}, { ...realisticSnapshot(now), antigravityAge: 900 });
      const look = await other.evaluate(() => {
        const plain = document.querySelector<HTMLElement>('[data-card="c"] .bar:not([style])');
        const bars = [...document.querySelectorAll<HTMLElement>('[data-card="a"] .grp.old .bar')];
        return {
          plain: plain ? getComputedStyle(plain).backgroundColor : null,
          tracks: bars.map((b) => getComputedStyle(b).backgroundColor),
          fills: bars.map((b) => getComputedStyle(b.querySelector("i")!).opacity),
          lowest: Math.min(...[...document.querySelectorAll('[data-card="a"] [data-pct]')].map((e) => parseFloat(e.textContent ?? ""))),
        };
      });
      check("an old group with little left (a hot pace) is fully greyed",
        look.plain !== null && look.lowest <= 20 && look.tracks.length >= 2 &&
          look.tracks.every((c) => c === look.plain) && look.fills.every((o) => o === "0.45"), look);
      await other.screenshot({ path: join(shots, "panel-old.png"), fullPage: true });
      await other.close();
    }

    // Long words and other scripts at the panel's width.
    for (const lang of ["de", "ja", "fi"]) {
      const other = await context.newPage();
      watch(other, problems, lang, false);
      await openPanel(other, browser.url, FAKE_NATIVE, { settings_read: JSON.stringify({ welcomed: true, lang }) }, realisticSnapshot(now));
      await other.click('[data-open="c:main"] .cells');
      await settled(other);
      const clipped = await other.evaluate(() => {
        const out: string[] = [];
        const width = document.documentElement.clientWidth;
        for (const el of document.querySelectorAll<HTMLElement>("#app *")) {
          const r = el.getBoundingClientRect();
          if (r.width === 0) continue;
          const label = `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? "").slice(0, 30)}"`;
          if (r.right > width + 0.5 || r.left < -0.5) out.push(`outside: ${label}`);
          const style = getComputedStyle(el);
          const cuts = style.overflow !== "visible" || style.textOverflow === "ellipsis";
          if (cuts && el.children.length === 0 && el.scrollWidth > el.clientWidth + 1) out.push(`clipped: ${label}`);
        }
        return out;
      });
      check(`${lang}: the main view's texts fit the panel's width`, clipped.length === 0, clipped);
      check(`${lang}: the page is in that language`, (await other.evaluate(() => document.documentElement.lang)) === lang);
      await other.screenshot({ path: join(shots, `panel-${lang}.png`), fullPage: true });
      await other.close();
    }

    check("no page errors and no policy violations", problems.length === 0, problems);
    check("no error reports", (await invokes(page, "report_js_error")).length === 0, await invokes(page, "report_js_error"));
  } finally {
    await browser.close();
  }
  report("browser", failures());
  return failures();
}
