// The meter in Chromium, served with the program's policy, with a fake native side: its items,
// the window size it asks for, reordering by dragging a name, the row / stacked switch, the
// steps a narrow screen takes, and both themes.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { DEADLINE_MS, checks, fakeNative, fire, invokes, calls, launch, settled, watch } from "./harness";

const SHOTS = process.env.METER_SHOTS ?? "/tmp/meter-shots";

// The native side as the page sees it, and a screen whose size a test sets.
const FAKE_NATIVE = fakeNative(`
  window.__answers = { settings_read: JSON.stringify({ theme: "light" }), strip_layout_get: false, strip_items: [] };
  window.__screen = { w: 1920, h: 1040 };
  Object.defineProperty(Screen.prototype, "availWidth", { get: () => window.__screen.w });
  Object.defineProperty(Screen.prototype, "availHeight", { get: () => window.__screen.h });
`);

const { check, failures } = checks();

const emits = async (page: Page) => (await calls(page)).filter((m) => m.kind === "emit").map((m) => m.event);
const ids = (page: Page) => page.$$eval("#items > .it[data-id]", (els) => els.map((e) => (e as HTMLElement).dataset.id));
const stripClasses = (page: Page) => page.$eval("#strip", (e) => [...e.classList].sort().join(" "));
const barBox = (page: Page) => page.$eval("#strip", (e) => e.getBoundingClientRect().toJSON() as DOMRect);

async function lastResize(page: Page): Promise<Record<string, unknown> | undefined> {
  const all = await invokes(page, "strip_resize");
  return all[all.length - 1];
}

const H = 3600000;
function gauges(s: number, w: number, pace = -0.3): unknown[] {
  return [
    { letter: "S", level: s, pace, mark: 40, text: `${s}%`, reset: "14:20" },
    { letter: "W", level: w, pace: 0.1, mark: 70, text: `${w}%`, reset: "Fri 09:00" },
  ];
}

/** Meter items as the native side forwards them. */
function items(n = 3): unknown[] {
  const base = [
    { title: "Claude 63%", level: 63, pace: -0.3, tip: "Claude Code — 5-hour limit: 63% left", lead: null, used: false, grey: false, gauges: gauges(63, 42), name: "Claude", id: "c" },
    { title: "Codex 77%", level: 59, pace: 0.6, tip: "Codex — 5-hour limit: 77% left", lead: null, used: false, grey: false, gauges: gauges(77, 59, 0.6), name: "Codex", id: "x", start: { target: "codex", label: "Start Codex" } },
    { title: "Gemini 100%", level: 100, pace: null, tip: "Antigravity — Gemini models", lead: null, used: false, grey: true, gauges: [{ letter: "W", level: 100, pace: null, mark: null, text: "100%" }], name: "Gemini", id: "a:g" },
    { title: "MiniMax 80%", level: 40, pace: 0.2, tip: "MiniMax", lead: null, used: false, grey: false, gauges: gauges(80, 40, 0.2), name: "MiniMax", id: "minimax:general" },
    { title: "Opus 12%", level: 12, pace: 0.9, tip: "Claude Code — Opus", lead: null, used: false, grey: false, gauges: gauges(12, 30, 0.9), name: "Opus", id: "c:opus" },
    { title: "Kiro 55%", level: 55, pace: 0, tip: "Kiro", lead: null, used: false, grey: false, gauges: [{ letter: "M", level: 55, pace: 0, mark: 50, text: "55%", reset: "Mar 1" }], name: "Kiro", id: "kiro" },
  ];
  const list = base.slice(0, n).map((x) => ({ ...x }));
  (list[list.length - 1] as Record<string, unknown>).tail = "left";
  return list;
}

async function dragName(page: Page, id: string, toX: number, toY?: number): Promise<void> {
  const nm = page.locator(`.it[data-id="${id}"] .nm`);
  const b = (await nm.boundingBox())!;
  const x0 = b.x + b.width / 2;
  const y0 = b.y + b.height / 2;
  const y1 = toY ?? y0;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(x0 + ((toX - x0) * i) / 10, y0 + ((y1 - y0) * i) / 10);
  await page.mouse.up();
}

async function shot(page: Page, name: string): Promise<void> {
  await settled(page);
  await page.locator("#strip").screenshot({ path: join(SHOTS, `${name}.png`), omitBackground: true });
}

export async function main(): Promise<number> {
  const browser = await launch({
    shots: SHOTS,
    viewport: { width: 1800, height: 400 },
    deviceScaleFactor: 2,
  });
  const { context } = browser;
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(DEADLINE_MS);
    const problems: string[] = [];
    watch(page, problems);
    await page.addInitScript(FAKE_NATIVE);
    await page.addInitScript((list) => {
      (window as any).__answers.strip_items = list;
    }, items(3));
    await page.goto(`${browser.url}strip.html`);
    await page.waitForSelector(".it[data-id]");
    await settled(page);

    // Items as the panel sent them before the page loaded.
    check("the items in the order sent", JSON.stringify(await ids(page)) === '["c","x","a:g"]', await ids(page));
    const words = await page.locator("#items").innerText();
    check("names, numbers and reset times are shown", ["Claude", "63%", "42%", "14:20", "Fri 09:00", "Codex", "Gemini", "100%", "left"].every((w) => words.includes(w)), words);
    check("two rings per model with two windows", (await page.locator('.it[data-id="c"] svg.rg').count()) === 2);
    check("the item with a start field has its start button", (await page.locator('.it[data-id="x"] .go[data-target="codex"]').count()) === 1 && (await page.locator(".go").count()) === 1 && (await stripClasses(page)).includes("hasgo"));
    const box = await barBox(page);
    let size = await lastResize(page);
    check("the window is sized to the row", size?.width === Math.ceil(box.width) + 2 && size?.height === null && size?.shift === null && box.height === 36, { size, box });
    check("the tool buttons say what a press does", (await page.getAttribute("[data-layout]", "title")) === "Stack models vertically" && (await page.getAttribute("[data-on-top]", "aria-pressed")) === "true" && (await page.locator('[data-theme-flip] [data-icon="moon"]').count()) === 1);
    await shot(page, "row-light");

    // Reordering: the name of the first model dragged past the last one.
    const last = (await page.locator('.it[data-id="a:g"]').boundingBox())!;
    await dragName(page, "c", last.x + last.width - 2);
    await settled(page);
    const reorders = await invokes(page, "strip_reorder");
    check("dragging a name to the end sends the new order and the place of the model dragged", JSON.stringify(reorders) === '[{"ids":["x","a:g","c"],"moved":2}]', reorders);
    const nm = (await page.locator('.it[data-id="x"] .nm').boundingBox())!;
    await page.mouse.move(nm.x + 5, nm.y + 5);
    await page.mouse.down();
    await page.mouse.move(nm.x + 8, nm.y + 5);
    await page.mouse.up();
    await dragName(page, "a:g", (await page.locator('.it[data-id="a:g"] .nm').boundingBox())!.x + 30);
    check("a short press and a drag back to its place send nothing", (await invokes(page, "strip_reorder")).length === 1);
    await fire(page, "strip-items", items(3).reverse());
    await settled(page);
    check("the panel's answer is drawn in its order", JSON.stringify(await ids(page)) === '["a:g","x","c"]');

    // A press on the bar's background moves the window.
    const bg = await barBox(page);
    await page.mouse.click(bg.x + 4, bg.y + 18);
    const ops = (await calls(page)).filter((m) => m.kind === "window" && (m as any).op === "start_dragging");
    check("a press on the bar's background starts the window drag", ops.length === 1, ops);

    // The tool buttons ask the panel; the layout answer stacks the bar and keeps its bottom edge.
    await page.click("[data-layout]");
    await page.click("[data-theme-flip]");
    await page.click("[data-on-top]");
    await page.click("[data-open]");
    check("the tool buttons ask the panel", JSON.stringify(await emits(page)) === '["layout-flip","theme-flip","on-top-flip"]', await emits(page));
    check("Open asks for the panel", (await invokes(page, "strip_open_panel")).length === 1);
    await fire(page, "strip-layout", true);
    await settled(page);
    const tall = await barBox(page);
    size = await lastResize(page);
    const expectH = Math.ceil(tall.height) + 2;
    check("stacked: one model per line", (await stripClasses(page)).includes("vert") && tall.height > 90);
    check("stacked: the window grows upwards by the difference", size?.height === expectH && size?.shift === 36 - expectH, { size, expectH });
    check("stacked: the layout button offers the row", (await page.getAttribute("[data-layout]", "title")) === "Show models in one row");
    const widths = await page.$$eval(".nm", (els) => els.map((e) => Math.round(e.getBoundingClientRect().width)));
    const ringsX = await page.$$eval(".it[data-id] svg.rg:first-of-type", (els) => els.map((e) => Math.round(e.getBoundingClientRect().left)));
    check("stacked: the names share one width so the rings form a column", new Set(widths).size === 1 && new Set(ringsX).size === 1, { widths, ringsX });
    await shot(page, "stacked-light");
    await dragName(page, "c", 60, tall.y + 2);
    await settled(page);
    const up = (await invokes(page, "strip_reorder")).pop();
    check("stacked: a name dragged up to the top sends the order and names the model dragged", JSON.stringify(up) === '{"ids":["c","a:g","x"],"moved":0}', up);
    const before = (await invokes(page, "strip_resize")).length;
    await fire(page, "strip-layout", false);
    await settled(page);
    size = await lastResize(page);
    check("back to a row: the window shrinks from the top", size?.height === null && size?.shift === expectH - 36 && (await invokes(page, "strip_resize")).length === before + 1, size);

    // Dark, as the panel tells it.
    await fire(page, "theme", "dark");
    await fire(page, "on-top", false);
    await settled(page);
    check("dark: the day / night button shows the sun", (await page.locator('[data-theme-flip] [data-icon="sun"]').count()) === 1);
    check("on top off: the outline pin, not pressed", (await page.locator('[data-on-top] [data-icon="pin-off"]').count()) === 1 && (await page.getAttribute("[data-on-top]", "aria-pressed")) === "false");
    await shot(page, "row-dark");
    await fire(page, "strip-layout", true);
    await shot(page, "stacked-dark");
    await fire(page, "strip-layout", false);

    // A screen too narrow for six models in a row takes the first step that fits.
    await page.evaluate(() => ((window as any).__screen.w = 1309));
    await fire(page, "strip-items", items(6));
    await settled(page);
    const narrow = await stripClasses(page);
    const w1309 = (await barBox(page)).width;
    check("1309 pixels, six models: a step that fits the row", w1309 <= 1309 - 24 && (narrow.includes("tight") || narrow.includes("vert")), { narrow, w1309 });
    await shot(page, "six-narrow-dark");
    await page.evaluate(() => ((window as any).__screen.w = 700));
    await fire(page, "strip-items", items(6).slice().reverse());
    await settled(page);
    check("700 pixels: the row cannot fit and stacks", (await stripClasses(page)).includes("vert"), await stripClasses(page));
    await fire(page, "strip-room", 500);
    await page.evaluate(() => ((window as any).__screen.w = 1920));
    await fire(page, "strip-items", items(6));
    await settled(page);
    check("room told for another screen width is ignored", !(await stripClasses(page)).includes("vert") && !(await stripClasses(page)).includes("tight"), await stripClasses(page));
    await fire(page, "theme", "light");
    await shot(page, "six-wide-light");

    // Edge lists: empty, and the tray's fallback item without ids.
    await fire(page, "strip-items", []);
    await settled(page);
    const empty = await barBox(page);
    check("an empty list leaves the tool buttons and Open, sized to them", (await page.locator("#items > *").count()) === 0 && (await lastResize(page))?.width === Math.ceil(empty.width) + 2);
    await shot(page, "empty-light");
    await fire(page, "strip-items", [{ title: "–", level: null, pace: null, tip: "Tallymere", lead: null, used: null, grey: null, gauges: [] }]);
    await settled(page);
    check("the fallback item takes the simple form", (await page.locator("#items .it .tt").innerText()) === "–" && (await page.locator("#items .nm").count()) === 0);
    await shot(page, "fallback-light");

    check("no page errors or policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  return failures();
}
