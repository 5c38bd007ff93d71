import { afterEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge as Fake } from "../src/bridge";
import { asItems, itemsHtml, levelRgb, ring, type StripItem } from "../src/stripItems";
import { trackPage, type PageLife } from "./fixtures/pageLife";

const noStart = () => null;

function svgOf(markup: string): SVGSVGElement {
  const box = document.createElement("div");
  box.innerHTML = markup;
  return box.querySelector("svg")!;
}

describe("ring", () => {
  const C = 2 * Math.PI * 8.6;
  it.each([
    // level, pace, used, grey: filled share, arc colour, track colour and opacity
    [63, -0.5, false, false, 63, "rgb(52,199,120)", "rgb(96,96,108)", "0.62"],
    [63, 0.75, false, false, 63, "rgb(226,89,53)", "rgb(226,89,53)", "0.6"],
    [30, 0.75, true, false, 70, "rgb(226,89,53)", "rgb(226,89,53)", "0.6"],
    [25, null, false, false, 25, "rgb(229,123,50)", "rgb(96,96,108)", "0.62"],
    [40, 0.9, false, true, 40, "rgb(150,150,160)", "rgb(96,96,108)", "0.62"],
    [null, 0.9, false, false, 0, "rgb(150,150,160)", "rgb(96,96,108)", "0.62"],
    [140, null, false, false, 100, "rgb(52,199,120)", "rgb(96,96,108)", "0.62"],
    [-5, null, true, false, 100, "rgb(224,56,56)", "rgb(96,96,108)", "0.62"],
  ] as const)("level %s pace %s used %s grey %s", (level, pace, used, grey, share, colour, track, trackOpacity) => {
    const svg = svgOf(ring(level, pace, used, grey, null, null).text);
    const arc = svg.querySelector(".arc")!;
    const tr = svg.querySelector(".tr")!;
    const [dash] = arc.getAttribute("stroke-dasharray")!.split(" ");
    expect(Number(dash)).toBeCloseTo((C * share) / 100, 2);
    expect(arc.getAttribute("stroke")).toBe(colour);
    expect(tr.getAttribute("stroke")).toBe(track);
    expect(tr.getAttribute("opacity")).toBe(trackOpacity);
    expect(svg.querySelector("text")).toBeNull();
    expect(svg.querySelectorAll(".mk")).toHaveLength(0);
  });

  it("puts the time mark at its angle from 12 o'clock, clockwise, and the letter in the middle", () => {
    const at = (mark: number) => {
      const line = svgOf(ring(50, 0, false, false, mark, "W").text).querySelector(".mk")!;
      return ["x1", "y1", "x2", "y2"].map((k) => line.getAttribute(k));
    };
    expect(at(0)).toEqual(["11.00", "4.80", "11.00", "0.40"]);
    expect(at(25)).toEqual(["17.20", "11.00", "21.60", "11.00"]);
    expect(at(50)).toEqual(["11.00", "17.20", "11.00", "21.60"]);
    expect(at(150)).toEqual(at(100));
    expect(svgOf(ring(50, 0, false, false, 10, "W").text).querySelectorAll(".mk")).toHaveLength(2);
    expect(svgOf(ring(50, 0, false, false, null, "W").text).querySelector("text")!.textContent).toBe("W");
  });

  it("levelRgb runs from green when full through amber to red when empty", () => {
    expect([levelRgb(100), levelRgb(75), levelRgb(50), levelRgb(25), levelRgb(0), levelRgb(150)]).toEqual([
      "rgb(52,199,120)", "rgb(52,199,120)", "rgb(235,190,45)", "rgb(229,123,50)", "rgb(224,56,56)", "rgb(52,199,120)",
    ]);
  });
});

const claude: StripItem = {
  title: "Claude 63%", level: 63, pace: 0.1, tip: "Claude Code — 5-hour limit", lead: null, used: false, grey: false,
  name: "Claude", id: "c",
  gauges: [
    { letter: "S", level: 63, pace: 0.1, mark: 40, text: "63%", reset: "14:20" },
    { letter: "W", level: 42, pace: null, mark: null, text: "42%", reset: "Fri 09:00" },
  ],
};

function drawn(items: StripItem[]): HTMLElement {
  const box = document.createElement("span");
  box.innerHTML = itemsHtml(items, noStart).text;
  return box;
}

describe("item markup", () => {
  it("draws the full form: name, spacer, a ring, number and reset time per gauge, the tail on the last item", () => {
    const box = drawn([{ ...claude, lead: "Übrig:", tail: "left" }, { ...claude, id: "x", name: "Codex", tail: "left" }]);
    const [lead, first, second] = [...box.children] as HTMLElement[];
    expect(lead!.className).toBe("it lead");
    expect(lead!.textContent).toBe("Übrig:");
    expect(first!.dataset.id).toBe("c");
    expect(first!.title).toBe("Claude Code — 5-hour limit");
    expect([...first!.children].map((e) => e.getAttribute("class"))).toEqual(["nm", "gosp", "rg", "n", "rs", "rg", "n", "rs far"]);
    expect(first!.querySelector(".tl")).toBeNull();
    expect(second!.querySelector(".tl")!.textContent).toBe("left");
  });

  it.each([
    ["a fallback item without gauges", { title: "–", level: null, pace: null, tip: null, lead: null, used: null, grey: null }, "rgb(150,150,160)"],
    ["an item whose windows wait for a reading", { title: "Claude …", level: null, pace: null, tip: "waits", lead: null, used: null, grey: null, gauges: [], name: "Claude", id: "c" }, "rgb(150,150,160)"],
    ["a gauge without a number", { ...claude, gauges: [{ letter: "S", level: 20, pace: null, mark: null }] }, "rgb(228,109,51)"],
  ] as const)("takes the simple form for %s", (_, item, colour) => {
    const it = drawn([item as StripItem]).firstElementChild as HTMLElement;
    expect(it.querySelector(".nm")).toBeNull();
    expect(it.querySelector(".tt")!.textContent).toBe(item.title);
    expect(it.querySelector(".arc")!.getAttribute("stroke")).toBe(colour);
    expect(it.title).toBe(item.tip ?? item.title);
  });

  it("shows hostile texts as text", () => {
    const evil = '<img src=x onerror="alert(1)">"&';
    const box = drawn([{ ...claude, name: evil, tip: evil, id: evil, lead: evil, tail: evil, gauges: [{ letter: evil, level: 1, pace: null, mark: null, text: evil, reset: evil }] }]);
    expect(box.querySelector("img")).toBeNull();
    const it = box.querySelector<HTMLElement>(".it[data-id]")!;
    expect(it.dataset.id).toBe(evil);
    expect(it.title).toBe(evil);
    expect(it.querySelector(".nm")!.textContent).toBe(evil);
    expect(it.querySelector(".n")!.textContent).toBe(evil);
    expect(it.querySelector("text")!.textContent).toBe(evil);
  });

  it("reads the forwarded list leniently: wrong types become null, gauges without letter or level are dropped", () => {
    expect(asItems({ not: "a list" })).toEqual([]);
    const [item] = asItems([
      7,
      { title: "A", level: "5", pace: Infinity, tip: 3, used: true, gauges: [{ letter: "S" }, { letter: "W", level: 10, text: "10%" }], id: "a", start: { target: "claudeCode" } },
    ]);
    expect(item).toEqual({
      title: "A", level: null, pace: null, tip: null, lead: null, used: true, grey: null, id: "a", start: { target: "claudeCode" },
      gauges: [{ letter: "W", level: 10, pace: null, mark: null, text: "10%" }],
    });
  });
});

// ---- the page, with a fake native side ----

const PAGE = `<div id="strip" data-drag-region><span id="items" data-drag-region></span><span id="tools"><button data-on-top></button><button data-layout></button><button data-theme-flip></button></span><button data-open>⌃</button></div>`;

type Strip = typeof import("../src/strip");
let fake: Fake;
let life: PageLife | null = null;

async function loadMeter(setup: (f: Fake) => void = () => undefined): Promise<Strip> {
  vi.resetModules();
  document.documentElement.removeAttribute("data-theme");
  document.body.innerHTML = PAGE;
  const bridge = await import("../src/bridge");
  fake = new bridge.FakeBridge();
  fake.answer("strip_items", [claude, { ...claude, id: "x", name: "Codex" }]);
  setup(fake);
  bridge.setBridge(fake);
  life?.release();
  life = trackPage();
  const strip = await import("../src/strip");
  await vi.waitFor(() => expect(document.querySelectorAll(".it[data-id]")).toHaveLength(2));
  return strip;
}

const ids = () => [...document.querySelectorAll<HTMLElement>(".it[data-id]")].map((e) => e.dataset.id);
const pointer = (type: string, target: Element, x: number, y = 5) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y, pointerId: 1 }));

afterEach(() => {
  life?.release();
  life = null;
  vi.useRealTimers();
});

describe("meter page", () => {
  it("applies the saved theme, language and on-top flag, unless the panel told them first", async () => {
    await loadMeter((f) => f.answer("settings_read", JSON.stringify({ theme: "dark", onTop: false, lang: "de" })));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(document.querySelector("[data-on-top]")!.getAttribute("aria-pressed")).toBe("false");
    expect(document.querySelector("[data-theme-flip]")!.getAttribute("title")).toBe("Tag / Nacht wechseln");
    expect(document.querySelector('[data-theme-flip] [data-icon="sun"]')).not.toBeNull();

    let release: (v: string) => void = () => undefined;
    const late = new Promise<string>((ok) => (release = ok));
    vi.resetModules();
    document.documentElement.removeAttribute("data-theme");
    document.body.innerHTML = PAGE;
    const bridge = await import("../src/bridge");
    const f = new bridge.FakeBridge().answer("settings_read", () => late);
    bridge.setBridge(f);
    await import("../src/strip");
    await vi.waitFor(() => expect(f.callsOf("settings_read")).toHaveLength(1));
    f.fire("theme", "light");
    f.fire("on-top", true);
    release(JSON.stringify({ theme: "dark", onTop: false }));
    await vi.waitFor(() => expect(f.callsOf("strip_items")).toHaveLength(1));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.querySelector("[data-on-top]")!.getAttribute("aria-pressed")).toBe("true");
  });

  it.each([
    ["settings_read fails", (f: Fake) => f.fail("settings_read", "gone")],
    ["settings are not JSON", (f: Fake) => f.answer("settings_read", "{oops")],
  ])("keeps the defaults when %s and still draws", async (_, setup) => {
    await loadMeter(setup);
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    expect(document.querySelector("[data-on-top]")!.getAttribute("aria-pressed")).toBe("true");
    expect(fake.callsOf("report_js_error")).toEqual([]);
  });

  it("follows the layout it is told, at load and by event", async () => {
    await loadMeter((f) => f.answer("strip_layout_get", true));
    await vi.waitFor(() => expect(document.getElementById("strip")!.classList.contains("vert")).toBe(true));
    expect(document.querySelector("[data-layout]")!.getAttribute("title")).toBe("Show models in one row");
    fake.fire("strip-layout", false);
    expect(document.getElementById("strip")!.classList.contains("vert")).toBe(false);
    expect(document.querySelector("[data-layout]")!.getAttribute("title")).toBe("Stack models vertically");
  });

  it("routes clicks: tool buttons ask the panel, Open asks the native side, start buttons by their reason", async () => {
    await loadMeter();
    for (const sel of ["[data-layout]", "[data-theme-flip]", "[data-on-top]", "[data-open]"]) {
      (document.querySelector(sel) as HTMLElement).click();
    }
    // Start buttons as the start views draw them on the meter.
    const box = document.getElementById("items")!;
    box.insertAdjacentHTML("beforeend", '<button class="go" data-target="codex">a</button><button class="go st-fail" data-target="claudeCode" data-why="1">b</button><button class="go" data-target="agy" disabled>c</button>');
    for (const b of box.querySelectorAll<HTMLElement>(".go")) b.click();
    expect(fake.emitted).toEqual([
      { event: "layout-flip", payload: null },
      { event: "theme-flip", payload: null },
      { event: "on-top-flip", payload: null },
      { event: "start-now", payload: "codex" },
      { event: "start-why", payload: "claudeCode" },
    ]);
    expect(fake.callsOf("strip_open_panel")).toHaveLength(1);
  });

  it("holds a new list while a name is dragged and draws it on release; a press that has not moved draws at once", async () => {
    await loadMeter();
    const name = () => document.querySelector('.it[data-id="c"] .nm')!;
    pointer("pointerdown", name(), 10);
    fake.fire("strip-items", [{ ...claude, id: "c", name: "Claude" }, { ...claude, id: "z", name: "Zed" }]);
    expect(ids()).toEqual(["c", "z"]);
    pointer("pointermove", name(), 13);
    expect(document.querySelector(".dragging")).toBeNull();
    pointer("pointermove", name(), 40);
    expect(document.querySelector('.it[data-id="c"]')!.classList.contains("dragging")).toBe(true);
    fake.fire("strip-items", [{ ...claude, id: "q", name: "Q" }]);
    expect(ids()).toEqual(["z", "c"]);
    pointer("pointerup", name(), 40);
    expect(fake.callsOf("strip_reorder")).toEqual([{ ids: ["z", "c"], moved: 1 }]);
    expect(ids()).toEqual(["q"]);
  });

  it("draws the start buttons the panel sent: the ones that failed ask for their reason", async () => {
    await loadMeter();
    const bar = document.getElementById("strip")!;
    expect(bar.classList.contains("hasgo")).toBe(false);
    fake.fire("strip-items", [
      { ...claude, id: "c", start: { target: "claudeCode", label: "Start", out: false, kind: "fail", short: "Not started", full: "Claude Code: Not started (x)" } },
      { ...claude, id: "x", name: "Codex", start: { target: "codex", label: "Codex: start", out: false } },
      { ...claude, id: "z", name: "Zed", start: { target: "zed", label: "?" } },
    ]);
    expect(bar.classList.contains("hasgo")).toBe(true);
    const buttons = [...document.querySelectorAll<HTMLButtonElement>("#items .go")];
    expect(buttons.map((b) => [b.closest<HTMLElement>(".it")!.dataset.id, b.dataset.target, b.dataset.why ?? ""])).toEqual([
      ["c", "claudeCode", "1"],
      ["x", "codex", ""],
    ]);
    expect(buttons[0]!.title).toBe("Claude Code: Not started (x)\nClick to see it in the panel");
    expect(document.querySelector('.it[data-id="z"] .gosp')).not.toBeNull();
    for (const b of buttons) b.click();
    expect(fake.emitted).toEqual([
      { event: "start-why", payload: "claudeCode" },
      { event: "start-now", payload: "codex" },
    ]);
  });

  it("holds a new list while a start button is pressed", async () => {
    vi.useFakeTimers();
    await loadMeter();
    const box = document.getElementById("items")!;
    box.insertAdjacentHTML("beforeend", '<button class="go" data-target="codex">a</button>');
    pointer("pointerdown", box.querySelector(".go")!, 0);
    fake.fire("strip-items", [{ ...claude, id: "q", name: "Q" }]);
    expect(ids()).toEqual(["c", "x"]);
    pointer("pointerup", box.querySelector(".go")!, 0);
    expect(ids()).toEqual(["c", "x"]);
    vi.advanceTimersByTime(1);
    expect(ids()).toEqual(["q"]);
    expect(fake.callsOf("strip_reorder")).toEqual([]);
  });

  it("stacks when told there is no room, and forgets that room once the screen's width changes", async () => {
    vi.useFakeTimers();
    const width = vi.spyOn(screen, "availWidth", "get").mockReturnValue(1920);
    await loadMeter();
    const bar = document.getElementById("strip")!;
    fake.fire("strip-room", null);
    expect(bar.classList.contains("vert")).toBe(true);
    vi.advanceTimersByTime(2000);
    expect(bar.classList.contains("vert")).toBe(true);
    width.mockReturnValue(1280);
    vi.advanceTimersByTime(500);
    expect(bar.classList.contains("vert")).toBe(false);
    width.mockRestore();
  });
});
