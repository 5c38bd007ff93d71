// Every card head of the all-sources panel in Chromium at the panel's width, in each language,
// light and dark, with the plan labels the readers give: the start buttons and the left/used
// switches keep their full size, lie wholly inside their heads and nothing covers them; a title
// that does not fit ends in an ellipsis and carries its full name in its tooltip. The heads again
// after failed starts, with their words beside the buttons. Pictures of the German and Chinese
// heads go to /tmp/heads-shots/.
import type { Page } from "playwright-core";
import { join } from "node:path";
import { checks, fakeNative, fire, launch, openPanel, PANEL_ANSWERS, PANEL_WIDTH, report, settled, watch } from "./harness";
import { fullSnapshot } from "../test/fixtures/snapshots";
import { TABLES } from "../src/locales/languages";

const shots = "/tmp/heads-shots";

const FAKE_NATIVE = fakeNative(`
  window.__answers = {
    ${PANEL_ANSWERS}
    start_now_state: { claudeCode: "ready", codex: "ready", antigravity: "ready", agyConsent: true, accounts: {} },
    start_now: { outcome: "exit", code: 1, reason: "limit", model: null },
  };
`);

const { check, failures } = checks();

/**
 * The plan labels a head can carry: the one every Codex user on a Plus plan sees, and the
 * longest one the native readers pass on (they cut a plan label at 40 UTF-16 units), in CJK
 * ideographs, each as wide as the font is high.
 */
const PLANS = [
  { tag: "plus", plan: "plus" },
  { tag: "longest", plan: "圖".repeat(40) },
];

/** The all-sources snapshot with `plan` on every card whose head shows a plan. */
function snapshot(plan: string): Record<string, unknown> {
  const s = fullSnapshot(Date.now());
  (s.codex as { rateLimits: Record<string, unknown> }).rateLimits.planType = plan;
  (s.grok as Record<string, unknown>).tier = plan;
  for (const card of s.providers as { reading: Record<string, unknown> | null }[]) {
    if (card.reading) card.reading.plan = plan;
  }
  return s;
}

/**
 * What is wrong with the heads drawn now: each card head and each group name row with a start
 * button is scrolled into view, and its start buttons and switches are measured against their
 * size drawn alone, the head's box, every box that clips them, and what the page finds at points
 * inside them.
 */
function headFaults(page: Page): Promise<{ heads: number; starts: string[]; faults: string[] }> {
  return page.evaluate(() => {
    const faults: string[] = [];
    const starts: string[] = [];
    const heads = [...document.querySelectorAll<HTMLElement>("#app [data-card] > h2[data-card-head], #app [data-card] .gname")];
    const inside = (a: DOMRect, b: DOMRect) =>
      a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
    for (const head of heads) {
      head.scrollIntoView({ block: "center" });
      const where = `${head.closest<HTMLElement>("[data-card]")!.dataset.card} ${head.tagName === "H2" ? "head" : "group row"}`;
      const hb = head.getBoundingClientRect();
      for (const el of head.querySelectorAll<HTMLElement>("button.go, .mode")) {
        const what = `${where}: ${el.classList.contains("go") ? `start button ${el.dataset.target}` : "switch"}`;
        if (el.classList.contains("go")) starts.push(el.dataset.target ?? "");
        const b = el.getBoundingClientRect();
        const alone = el.cloneNode(true) as HTMLElement;
        alone.style.cssText = "position:absolute;left:0;top:0;visibility:hidden";
        head.closest("[data-card]")!.append(alone);
        const full = alone.getBoundingClientRect();
        alone.remove();
        if (b.width < full.width - 0.5 || b.height < full.height - 0.5) {
          faults.push(`${what} is squeezed to ${b.width.toFixed(1)}x${b.height.toFixed(1)} from ${full.width.toFixed(1)}x${full.height.toFixed(1)}`);
        }
        if (!inside(b, hb)) faults.push(`${what} lies outside its head`);
        for (let up = el.parentElement; up && up !== head.parentElement; up = up.parentElement) {
          const style = getComputedStyle(up);
          if (style.overflowX === "visible" && style.overflowY === "visible") continue;
          if (!inside(b, up.getBoundingClientRect())) faults.push(`${what} is clipped by ${up.tagName.toLowerCase()}.${up.className}`);
        }
        // Points 2 px inside the middle of each edge, and the middle: the round button's
        // corners are not its own.
        const cx = (b.left + b.right) / 2;
        const cy = (b.top + b.bottom) / 2;
        const points: [number, number][] = [[cx, cy], [b.left + 2, cy], [b.right - 2, cy], [cx, b.top + 2], [cx, b.bottom - 2]];
        const covered = points.map(([x, y]) => document.elementFromPoint(x, y)).filter((hit) => !hit || !el.contains(hit));
        if (covered.length > 0) {
          const shown = covered.map((hit) => (hit ? `${hit.tagName.toLowerCase()}.${hit.className}` : "nothing"));
          faults.push(`${what} shows ${[...new Set(shown)].join(", ")} at ${covered.length} of ${points.length} points`);
        }
      }
      if (head.tagName !== "H2") continue;
      const name = head.querySelector<HTMLElement>(".hname");
      if (!name) {
        faults.push(`${where} has no title of its own`);
        continue;
      }
      if (name.title !== name.textContent) faults.push(`${where}: the title's tooltip is "${name.title}", not "${name.textContent}"`);
      const cut = name.scrollWidth > name.clientWidth + 1;
      if (cut && getComputedStyle(name).textOverflow !== "ellipsis") faults.push(`${where}: the title is cut with no ellipsis`);
      const plan = head.querySelector<HTMLElement>(".hr small");
      if (plan && plan.scrollWidth > plan.clientWidth + 1) {
        if (getComputedStyle(plan).textOverflow !== "ellipsis") faults.push(`${where}: the plan is cut with no ellipsis`);
        if (plan.title !== plan.textContent) faults.push(`${where}: the cut plan's tooltip is "${plan.title}"`);
      }
    }
    return { heads: document.querySelectorAll("#app [data-card] > h2[data-card-head]").length, starts, faults };
  });
}

async function heads(page: Page, tag: string, shot: boolean): Promise<void> {
  const { heads: count, starts, faults } = await headFaults(page);
  check(`${tag}: the fourteen cards have heads`, count === 14, count);
  check(
    `${tag}: the heads and group rows hold the start buttons`,
    ["claudeCode", "codex", "antigravityGemini", "antigravityClaude"].every((x) => starts.includes(x)),
    starts,
  );
  check(`${tag}: every start button and switch is whole and uncovered in its head`, faults.length === 0, faults);
  if (shot) {
    for (const card of ["x", "c", "minimax"]) {
      await page.locator(`[data-card="${card}"]`).screenshot({ path: join(shots, `${tag}-${card}.png`) });
    }
  }
}

export async function main(): Promise<number> {
  const browser = await launch({ shots, viewport: { width: PANEL_WIDTH, height: 760 }, deviceScaleFactor: 2 });
  const { context } = browser;
  const problems: string[] = [];
  try {
    for (const lang of Object.keys(TABLES)) {
      for (const dark of [false, true]) {
        const tag = `${lang}-${dark ? "dark" : "light"}`;
        const shot = lang === "de" || lang === "zh-CN";
        const page = await context.newPage();
        watch(page, problems, tag);
        await page.emulateMedia({ colorScheme: dark ? "dark" : "light" });
        const [first, ...rest] = PLANS;
        await openPanel(page, browser.url, FAKE_NATIVE, { settings_read: JSON.stringify({ welcomed: true, lang }) }, snapshot(first!.plan));
        await page.waitForSelector('button.go[data-target="codex"]');
        await settled(page, 30);
        await heads(page, `${tag}-${first!.tag}`, shot);
        for (const { tag: planTag, plan } of rest) {
          await fire(page, "snapshot", snapshot(plan));
          await settled(page, 30);
          await heads(page, `${tag}-${planTag}`, shot);
        }
        // Failed starts put their words beside the buttons; a click the page's own handler
        // gets, wherever the button is drawn.
        for (const target of ["codex", "claudeCode"]) {
          await page.$eval(`[data-card] > h2 button.go[data-target="${target}"]`, (b) => (b as HTMLElement).click());
          await page.waitForSelector(`.gost.fail[data-start-msg="${target}"]`, { state: "attached" });
        }
        for (const { tag: planTag, plan } of PLANS) {
          await fire(page, "snapshot", snapshot(plan));
          await settled(page, 30);
          await heads(page, `${tag}-${planTag}-failed`, shot);
        }
        await page.close();
      }
    }
    check("no page errors or policy violations", problems.length === 0, problems);
  } finally {
    await browser.close();
  }
  report("card head", failures());
  return failures();
}
