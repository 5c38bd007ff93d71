// What the browser tests share: a headless Chromium on the built pages, the fake native side's
// message handler, the check/report helpers and the measurements of what sticks out.
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./server";

/** The ui folder, whatever folder the bundled test runs from. */
export const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const DEADLINE_MS = 10000;
/** The panel window's width in CSS pixels, as the native side opens it (`panel_window.cpp`). */
export const PANEL_WIDTH = 380;

/** A message the page posted to the native side. */
export interface Msg {
  kind: string;
  cmd?: string;
  args?: Record<string, unknown>;
  event?: string;
  payload?: unknown;
}

/**
 * The native side as the page sees it, with `setup` run first (it fills `window.__answers` and
 * whatever else the fake keeps). Every posted message is recorded in `window.__calls`; commands
 * are answered on the next turn from `__answers`: a value, a function of the arguments (one that
 * throws answers a failure with its message), or "hold", which keeps the reply until the test
 * gives it with `__give(cmd, value)`.
 */
export function fakeNative(setup: string): string {
  return `
  window.__calls = [];
  window.__held = {};
  ${setup}
  window.__give = (cmd, value) => {
    const id = window.__held[cmd];
    delete window.__held[cmd];
    window.__tallymere.receive({ kind: "reply", id, ok: true, value });
  };
  window.webkit = { messageHandlers: { tallymere: { postMessage(text) {
    const m = JSON.parse(text);
    window.__calls.push(m);
    if (m.kind !== "invoke") return;
    const a = window.__answers[m.cmd];
    if (a === "hold") { window.__held[m.cmd] = m.id; return; }
    let reply;
    try {
      const value = typeof a === "function" ? a(m.args) : a;
      reply = { kind: "reply", id: m.id, ok: true, value: value === undefined ? null : value };
    } catch (e) {
      reply = { kind: "reply", id: m.id, ok: false, value: e.message };
    }
    setTimeout(() => window.__tallymere.receive(reply), 0);
  } } } };
`;
}

/** What the panel asks the native side about the program as it starts (a `__answers` fragment). */
export const PANEL_ANSWERS = `app_version: "1.0.37",
    is_store: false,
    error_reports_available: true,
    is_pinned: false,`;

/** A tally of named checks, each printed as "ok" or "FAIL" with what was found. */
export function checks(): { check(name: string, ok: boolean, detail?: unknown): void; failures(): number } {
  let failures = 0;
  return {
    check(name, ok, detail = "") {
      if (ok) console.log(`ok   ${name}`);
      else {
        failures += 1;
        console.log(`FAIL ${name} ${typeof detail === "string" ? detail : JSON.stringify(detail)}`);
      }
    },
    failures: () => failures,
  };
}

/** The closing line of a test file. */
export function report(what: string, failures: number): void {
  console.log(`${failures === 0 ? "all" : failures} ${what} checks ${failures === 0 ? "passed" : "failed"}`);
}

export interface Browser {
  context: BrowserContext;
  url: string;
  close(): Promise<void>;
}

type ContextOptions = NonNullable<Parameters<typeof chromium.launchPersistentContext>[1]>;

/**
 * Serves `dist` (the built pages by default) with the program's policy and opens Chromium on a
 * fresh profile, light unless told otherwise; makes the `shots` folder first when given.
 */
export async function launch({
  dist = join(ui, "dist"),
  shots,
  ...options
}: Pick<ContextOptions, "viewport" | "deviceScaleFactor" | "colorScheme"> & { dist?: string; shots?: string }): Promise<Browser> {
  if (shots) await mkdir(shots, { recursive: true });
  const server = await serve(dist);
  const userDir = await mkdtemp(join(tmpdir(), "tallymere-e2e-"));
  try {
    const context = await chromium.launchPersistentContext(userDir, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
      locale: "en-US",
      colorScheme: "light",
      ...options,
    });
    return {
      context,
      url: server.url,
      close: async () => {
        await context.close();
        await server.close();
        await rm(userDir, { recursive: true, force: true });
      },
    };
  } catch (e) {
    await server.close();
    await rm(userDir, { recursive: true, force: true });
    throw e;
  }
}

/**
 * Collects the page's uncaught errors into `problems`, and, unless `console` is false, its
 * console errors and policy violations too.
 */
export function watch(page: Page, problems: string[], label?: string, console = true): void {
  page.on("pageerror", (e) => problems.push(`page error${label ? ` (${label})` : ""}: ${e.message}`));
  if (!console) return;
  page.on("console", (m) => {
    if (m.type() === "error" || /Content Security Policy/i.test(m.text())) problems.push(label ? `${label}: ${m.text()}` : m.text());
  });
}

export const calls = (page: Page): Promise<Msg[]> => page.evaluate(() => (window as any).__calls as Msg[]);

/** The arguments of every `cmd` the page invoked, oldest first. */
export const invokes = async (page: Page, cmd: string): Promise<Record<string, unknown>[]> =>
  (await calls(page)).filter((m) => m.kind === "invoke" && m.cmd === cmd).map((m) => m.args ?? {});

/** Sends an event from the native side. */
export const fire = (page: Page, event: string, payload: unknown): Promise<void> =>
  page.evaluate(([e, p]) => (window as any).__tallymere.receive({ kind: "event", event: e, payload: p }), [event, payload] as const);

/** Waits until the page told the native side it is ready. */
export const ready = (page: Page): Promise<unknown> =>
  page.waitForFunction(() => (window as any).__calls.some((m: Msg) => m.cmd === "ready"));

/** Two frames and `ms` more, for the page to draw what it was just given. */
export async function settled(page: Page, ms = 20): Promise<void> {
  await page.evaluate(
    (wait) => new Promise<void>((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok, wait)))),
    ms,
  );
}

/**
 * Opens the panel on `page` with a fake native side (`fakeNative` script) that also answers
 * `answers`, gives it a first snapshot and waits until it has drawn it.
 */
export async function openPanel(page: Page, url: string, native: string, answers: Record<string, unknown>, snapshot: unknown): Promise<void> {
  page.setDefaultTimeout(DEADLINE_MS);
  await page.addInitScript(native);
  await page.addInitScript((a) => Object.assign((window as any).__answers, a), answers);
  await page.goto(url);
  await ready(page);
  await fire(page, "snapshot", snapshot);
  await settled(page);
}

/**
 * Elements below `root` that stick out of the page sideways; with `cuts`, also those that cut
 * their text, and with `page`, a page wider than the window.
 */
export async function overflowing(page: Page, root = "#app", how: { cuts?: boolean; page?: boolean } = {}): Promise<string[]> {
  return page.evaluate(
    ([sel, cutsToo, pageToo]) => {
      const out: string[] = [];
      const width = document.documentElement.clientWidth;
      for (const el of document.querySelectorAll<HTMLElement>(`${sel} *`)) {
        const r = el.getBoundingClientRect();
        if (r.width === 0) continue;
        const label = `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? "").slice(0, 30)}"`;
        if (r.right > width + 0.5 || r.left < -0.5) out.push(`outside: ${label}`);
        if (!cutsToo) continue;
        const style = getComputedStyle(el);
        const cuts = style.overflow !== "visible" || style.textOverflow === "ellipsis";
        if (cuts && el.children.length === 0 && el.scrollWidth > el.clientWidth + 1) out.push(`clipped: ${label}`);
      }
      if (pageToo && document.documentElement.scrollWidth > width) out.push(`page is ${document.documentElement.scrollWidth} px wide`);
      return out;
    },
    [root, how.cuts === true, how.page === true] as const,
  );
}
