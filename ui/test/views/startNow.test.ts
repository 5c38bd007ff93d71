import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { FakeBridge, setBridge } from "../../src/bridge";
import { setLanguage } from "../../src/strings";
import { asStartInfo, isStartTarget, startButtonHtml } from "../../src/views/startButton";
import {
  consentGiven,
  FAIL_SHOW_MS,
  fitStartMsgs,
  refreshStartStates,
  SHOW_MS,
  startButton,
  startInfo,
  startNow,
  startViewReset,
  startWhyLine,
  startWhyReset,
  type StartCtx,
} from "../../src/views/startNow";
import { whyText } from "../../src/views/startWhy";
import { EVIL } from "../fixtures/snapshots";

// The tests run as the pages will once the native side has the start commands.
const notBuilt = vi.hoisted(() => [] as string[]);
vi.mock("../../src/commands", async (original) => ({
  ...(await original<typeof import("../../src/commands")>()),
  NOT_BUILT_YET: notBuilt,
}));

type Obj = Record<string, unknown>;

const READY = { claudeCode: "ready", codex: "ready", antigravity: "ready", agyConsent: false };

let fake: FakeBridge;
let settings: Obj;

type Ctx = StartCtx & { save: Mock<() => Promise<void>>; render: Mock<() => void>; consent: Mock<(x: string | null) => void> };

function ctxOf(): Ctx {
  return {
    settings: () => settings,
    save: vi.fn(async () => undefined),
    render: vi.fn<() => void>(),
    consent: vi.fn<(x: string | null) => void>(),
  };
}

/** The panel's button and word of a target, drawn in a detached element. */
function drawn(x: string, name = "Codex"): HTMLElement {
  const root = document.createElement("div");
  startWhyReset();
  root.innerHTML = `<div class="gname">${startButton(x, name).text}</div>${startWhyLine(x).text}`;
  return root;
}

async function withStates(states: Obj = READY): Promise<Ctx> {
  fake.answer("start_now_state", states);
  const ctx = ctxOf();
  await refreshStartStates(ctx);
  return ctx;
}

beforeEach(() => {
  startViewReset();
  notBuilt.length = 0;
  fake = new FakeBridge();
  setBridge(fake);
  settings = {};
  setLanguage("en");
});

afterEach(() => {
  setBridge(null);
  vi.useRealTimers();
});

describe("start targets", () => {
  it.each([
    ["claudeCode", true],
    ["antigravityClaude", true],
    ["claudeCode@claude-2", true],
    ["codex@codex-9", true],
    ["claudeCode@claude-12", true],
    ["codex@codex-999999999", true],
    ["codex@codex-1000000000", false],
    ["claudeCode@claude-05", false],
    ["claudeCode@claude-0", false],
    ["codex@claude-2", false],
    ["claudeCode@codex-2", false],
    ["antigravityClaude@claude-2", false],
    ["claudeCode@claude-2@x", false],
    ["claudeCode@claude-1", false],
    ["claudecode", false],
    [" codex", false],
    [7, false],
  ])("%s is a start target: %s", (x, want) => {
    expect(isStartTarget(x)).toBe(want);
  });
});

describe("reasons", () => {
  it.each([
    [{ outcome: "ok" }, ""],
    [{ outcome: "ok", reason: "modelUnsupported", model: "gpt-6-luna" }, "sent with gpt-6-luna, because the default model is not available with this account"],
    [{ outcome: "ok", reason: "modelUnsupported", model: null }, ""],
    [{ outcome: "exit", code: 1, reason: "modelUnsupported" }, "the default model is not available with this account"],
    [{ outcome: "exit", code: 1, reason: "signedOut" }, "Codex is not signed in"],
    [{ outcome: "exit", code: 2, reason: "limit" }, "the usage limit has been reached"],
    [{ outcome: "exit", code: 2, reason: "network" }, "could not connect to the service"],
    [{ outcome: "timeout", code: null, reason: null }, "no answer within 2 minutes"],
    [{ outcome: "exit", code: 3 }, "Codex exited with code 3"],
    [{ outcome: "exit", code: null }, "Codex exited with code -1"],
    [{ outcome: "exit" }, "Codex exited with code -1"],
    [{ outcome: "noStart" }, "Codex could not be started on this computer"],
    [{ outcome: "notReady" }, "Codex is not ready on this computer (not installed, not signed in, or no 5-hour window)"],
  ])("%j gives %j", (r, want) => {
    expect(whyText(r, "Codex")).toBe(want);
  });
});

describe("the start button", () => {
  it("is not drawn before the first state answer, for a target that cannot start, or without the commands", async () => {
    expect(startButton("codex", "Codex").text).toBe("");
    await withStates({ ...READY, codex: "no" });
    expect(startButton("codex", "Codex").text).toBe("");
    expect(startButton("claudeCode", "Claude Code").text).not.toBe("");
    notBuilt.push("start_now");
    expect(startButton("claudeCode", "Claude Code").text).toBe("");
  });

  it("offers the start with a play mark, or tells that the tool is signed out", async () => {
    await withStates({ ...READY, codex: "signedOut", accounts: { "claude-2": "ready" } });
    const ready = drawn("claudeCode@claude-2", "Claude Code · Work").querySelector<HTMLButtonElement>("button.go")!;
    expect(ready.title).toBe("Claude Code · Work: start the 5-hour window now (one short request)");
    expect(ready.dataset).toMatchObject({ do: "start-now", target: "claudeCode@claude-2" });
    expect(ready.className).toBe("go");
    const out = drawn("codex").querySelector<HTMLButtonElement>("button.go")!;
    expect(out.className).toBe("go out");
    expect(out.getAttribute("aria-label")).toBe("Codex is signed out, so its 5-hour window cannot be started. Sign in first.");
    expect(drawn("claudeCode@claude-3").querySelector("button")).toBeNull();
  });

  it("is busy while its start runs, then says Started for 30 s", async () => {
    vi.useFakeTimers();
    const ctx = await withStates();
    let answer: (v: unknown) => void = () => undefined;
    fake.answer("start_now", () => new Promise((ok) => (answer = ok)));
    startInfo("codex", "Codex");
    const running = startNow("codex", ctx);
    let el = drawn("codex");
    const b = el.querySelector<HTMLButtonElement>("button.go")!;
    expect(b.disabled).toBe(true);
    expect(b.getAttribute("aria-busy")).toBe("true");
    expect(b.className).toBe("go st-busy");
    expect(el.querySelector(".gost")!.textContent).toBe("Starting…");
    expect(el.querySelector(".gost")!.getAttribute("title")).toBe("Codex: Starting…");
    // A second press while it runs sends nothing more.
    await startNow("codex", ctx);
    expect(fake.callsOf("start_now")).toEqual([{ target: "codex" }]);
    answer({ outcome: "ok", code: null, reason: null, model: null });
    await running;
    el = drawn("codex");
    expect(el.querySelector(".gost.ok")!.textContent).toBe("Started");
    expect(el.querySelector("button.go")!.className).toBe("go st-ok");
    expect(el.querySelector("[data-start-why]")).toBeNull();
    expect(fake.callsOf("start_now_state")).toHaveLength(2);
    ctx.render.mockClear();
    vi.advanceTimersByTime(SHOW_MS + 50);
    expect(ctx.render).toHaveBeenCalledTimes(1);
    expect(drawn("codex").querySelector(".gost")).toBeNull();
  });

  it("says Not started with the reason in the title and the reason line, for 5 minutes", async () => {
    vi.useFakeTimers();
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "exit", code: 1, reason: "limit", model: null });
    startInfo("codex", "Codex");
    await startNow("codex", ctx);
    const el = drawn("codex");
    const word = el.querySelector<HTMLElement>(".gost.fail")!;
    expect(word.textContent).toBe("Not started");
    expect(word.title).toBe("Codex: Not started (the usage limit has been reached)");
    // The button's own title stays the offer to start.
    expect(el.querySelector<HTMLButtonElement>("button.go")!.title).toBe("Codex: start the 5-hour window now (one short request)");
    const why = el.querySelector<HTMLElement>('.gowhy.fail[data-start-why="codex"]')!;
    expect(why.textContent).toBe("Not started: the usage limit has been reached");
    expect(why.querySelector<HTMLElement>(".gowhyw")!.hidden).toBe(true);
    vi.advanceTimersByTime(SHOW_MS + 50);
    expect(drawn("codex").querySelector(".gost.fail")).not.toBeNull();
    vi.advanceTimersByTime(FAIL_SHOW_MS - SHOW_MS);
    expect(drawn("codex").querySelector(".gost")).toBeNull();
  });

  it("a word still showing is drawn in the language chosen after the start", async () => {
    const cases = [
      { lang: "de", answer: { outcome: "exit", code: 1, reason: "limit", model: null }, kind: "fail", short: "Nicht gestartet", why: "das Nutzungslimit ist erreicht" },
      { lang: "sv", answer: { outcome: "exit", code: 1, reason: "limit", model: null }, kind: "fail", short: "Inte startat", why: "användningsgränsen har nåtts" },
      { lang: "fi", answer: { outcome: "exit", code: 1, reason: "limit", model: null }, kind: "fail", short: "Ei käynnistetty", why: "käyttöraja on saavutettu" },
      { lang: "de", answer: { outcome: "ok", code: null, reason: null, model: null }, kind: "ok", short: "Gestartet", why: "" },
      { lang: "fi", answer: { outcome: "signedOut" }, kind: "out", short: "Kirjauduttu ulos", why: "Codex: kirjauduttu ulos, joten 5 tunnin jaksoa ei voi käynnistää. Kirjaudu ensin sisään." },
    ];
    for (const c of cases) {
      startViewReset();
      setLanguage("en");
      const ctx = await withStates();
      fake.answer("start_now", c.answer);
      startInfo("codex", "Codex");
      await startNow("codex", ctx);
      expect(startInfo("codex", "Codex")!.short).not.toBe(c.short);
      setLanguage(c.lang);
      const el = drawn("codex");
      const word = el.querySelector<HTMLElement>(`.gost.${c.kind}`)!;
      expect(word.textContent, `${c.lang} ${c.kind}`).toBe(c.short);
      const full = c.kind === "out" ? c.why : `Codex: ${c.short}${c.why === "" ? "" : ` (${c.why})`}`;
      expect(word.title, `${c.lang} ${c.kind}`).toBe(full);
      const line = el.querySelector<HTMLElement>("[data-start-why]");
      expect(line?.textContent ?? "", `${c.lang} ${c.kind}`).toBe(c.why === "" ? "" : `${c.short}: ${c.why}`);
    }
  });

  it("an ok after a retry with another model names that model", async () => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "ok", code: null, reason: "modelUnsupported", model: "gpt-6-luna" });
    startInfo("codex", "Codex");
    await startNow("codex", ctx);
    const el = drawn("codex");
    expect(el.querySelector<HTMLElement>(".gost.ok")!.title).toBe(
      "Codex: Started (sent with gpt-6-luna, because the default model is not available with this account)",
    );
    expect(el.querySelector(".gowhy.ok")!.textContent).toContain("sent with gpt-6-luna");
  });

  it.each([
    ["the command fails", (f: FakeBridge) => f.fail("start_now", "start_now: not available"), "Codex: Not started"],
    ["the answer is no object", (f: FakeBridge) => f.answer("start_now", "?"), "Codex: Not started"],
  ])("Not started without a reason when %s", async (_, setup, title) => {
    const ctx = await withStates();
    setup(fake);
    startInfo("codex", "Codex");
    await startNow("codex", ctx);
    const el = drawn("codex");
    expect(el.querySelector<HTMLElement>(".gost.fail")!.title).toBe(title);
    expect(el.querySelector("[data-start-why]")).toBeNull();
  });

  it.each([
    ["work", "w"],
    ["«side» box", "«s"],
    ["e\u0301lan", "e\u0301"],
    ["😀 box", "😀"],
  ])("the reason's first letter of %j has its own span for the upper case", async (name, first) => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "exit", code: 1, reason: null, model: null });
    startInfo("codex", name);
    await startNow("codex", ctx);
    const why = drawn("codex", name).querySelector('[data-start-why="codex"]')!;
    expect(why.querySelector(".gowhyf")!.textContent).toBe(first);
    expect(why.textContent).toBe(`Not started: ${name} exited with code 1`);
  });

  it("a reason line is drawn once per drawing, and a word too wide moves into it", async () => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "timeout", code: null, reason: null, model: null });
    startInfo("claudeCode", "Claude Code");
    await startNow("claudeCode", ctx);
    startWhyReset();
    const first = startWhyLine("claudeCode").text;
    expect(first).not.toBe("");
    expect(startWhyLine("claudeCode").text).toBe("");
    const root = document.createElement("div");
    root.innerHTML = `${startButton("claudeCode", "Claude Code").text}${first}`;
    const word = root.querySelector<HTMLElement>(".gost")!;
    Object.defineProperty(word, "scrollWidth", { value: 80 });
    Object.defineProperty(word, "clientWidth", { value: 20 });
    fitStartMsgs(root);
    expect(word.hidden).toBe(true);
    expect(root.querySelector<HTMLElement>(".gowhyw")!.hidden).toBe(false);
  });
});

describe("starting", () => {
  it("a signed-out target says so for 5 minutes without a start", async () => {
    const ctx = await withStates({ ...READY, claudeCode: "signedOut" });
    startInfo("claudeCode", "Claude Code");
    await startNow("claudeCode", ctx);
    expect(fake.callsOf("start_now")).toEqual([]);
    const info = startInfo("claudeCode", "Claude Code")!;
    expect(info).toMatchObject({ kind: "out", short: "Signed out", out: true });
    expect(info.why).toBe("Claude Code is signed out, so its 5-hour window cannot be started. Sign in first.");
  });

  it("Antigravity before consent asks for it; agreeing stores it, goes back and starts", async () => {
    const ctx = await withStates();
    settings = { autoStart: { on: true, agyMode: "remind", extra: 1 } };
    startInfo("antigravityGemini", "Antigravity: Gemini models");
    await startNow("antigravityGemini", ctx);
    expect(ctx.consent).toHaveBeenCalledWith("antigravityGemini");
    expect(fake.callsOf("start_now")).toEqual([]);

    fake.answer("start_now", { outcome: "ok", code: null, reason: null, model: null });
    fake.answer("start_now_state", { ...READY, agyConsent: true });
    await consentGiven("antigravityGemini", ctx);
    expect(settings.autoStart).toEqual({ on: true, agyMode: "remind", extra: 1, agyConsent: true });
    expect(ctx.save).toHaveBeenCalledTimes(1);
    expect(ctx.consent).toHaveBeenLastCalledWith(null);
    expect(fake.callsOf("start_now")).toEqual([{ target: "antigravityGemini" }]);
    // The held states already knew of the consent: the word survives the new answer.
    expect(startInfo("antigravityGemini", "Antigravity: Gemini models")?.kind).toBe("ok");
  });

  it.each([
    ["needsConsent", 1, undefined],
    ["busy", 0, undefined],
  ])("a native %s answer drops the page's own word", async (outcome, consents) => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome });
    startInfo("codex", "Codex");
    await startNow("codex", ctx);
    expect(ctx.consent).toHaveBeenCalledTimes(consents);
    expect(startInfo("codex", "Codex")!.kind).toBeUndefined();
  });

  it("a signed-out answer says Signed out", async () => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "signedOut" });
    startInfo("codex", "Codex");
    await startNow("codex", ctx);
    expect(startInfo("codex", "Codex")).toMatchObject({ kind: "out", short: "Signed out" });
  });

  it("the name is the target itself when no button named it yet", async () => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "exit", code: 4, reason: null, model: null });
    await startNow("codex", ctx);
    expect(startInfo("codex", "Codex")!.full).toBe("codex: Not started (codex exited with code 4)");
  });
});

describe("start states", () => {
  it("a changed word drops the target's word (not a busy one); a failed read changes nothing", async () => {
    const ctx = await withStates();
    fake.answer("start_now", { outcome: "exit", code: 1, reason: null, model: null });
    startInfo("codex", "Codex");
    startInfo("claudeCode", "Claude Code");
    await startNow("codex", ctx);
    await startNow("claudeCode", ctx);
    let answer: (v: unknown) => void = () => undefined;
    fake.answer("start_now", () => new Promise((ok) => (answer = ok)));
    const running = startNow("antigravityClaude", { ...ctx, settings: () => ({ autoStart: { agyConsent: true } }) });

    fake.fail("start_now_state", "gone");
    await refreshStartStates(ctx);
    expect(startInfo("codex", "Codex")!.kind).toBe("fail");

    ctx.render.mockClear();
    fake.answer("start_now_state", { ...READY, codex: "signedOut", agyConsent: true });
    await refreshStartStates(ctx);
    expect(ctx.render).toHaveBeenCalledTimes(1);
    expect(startInfo("codex", "Codex")!.kind).toBeUndefined();
    expect(startInfo("claudeCode", "Claude Code")!.kind).toBe("fail");
    expect(startInfo("antigravityClaude", "AG")!.kind).toBe("busy");
    // The same answer again draws nothing.
    await refreshStartStates(ctx);
    expect(ctx.render).toHaveBeenCalledTimes(1);
    answer({ outcome: "ok" });
    await running;
  });

  it("are not asked for while the commands are not built", async () => {
    notBuilt.push("start_now_state");
    await refreshStartStates(ctxOf());
    expect(fake.calls).toEqual([]);
  });
});

describe("the meter's start button", () => {
  it("draws a failed start with the line that the panel shows it, and the reason flag", () => {
    const info = asStartInfo({ target: "codex", label: "L", out: false, kind: "fail", short: "Not started", full: "Codex: Not started" })!;
    const root = document.createElement("div");
    root.innerHTML = startButtonHtml(info, true).text;
    const b = root.querySelector<HTMLButtonElement>("button.go")!;
    expect(b.title).toBe("Codex: Not started\nClick to see it in the panel");
    expect(b.dataset.why).toBe("1");
    root.innerHTML = startButtonHtml({ ...info, kind: "ok" }, true).text;
    expect(root.querySelector<HTMLElement>("button.go")!.dataset.why).toBeUndefined();
  });

  it.each([
    [{ target: "rm -rf", label: "x" }, null],
    [{ target: "codex" }, null],
    [[], null],
    [{ target: "codex", label: "L", out: "yes", kind: "party", short: 3 }, { target: "codex", label: "L", out: false }],
  ])("reads a forwarded start field leniently: %j", (v, want) => {
    expect(asStartInfo(v)).toEqual(want);
  });
});

describe("hostile texts", () => {
  it("names, models and reasons stay text in the buttons, words and reason lines", async () => {
    const ctx = await withStates({ ...READY, accounts: { "claude-2": "ready" } });
    fake.answer("start_now", { outcome: "exit", code: 1, reason: EVIL, model: EVIL });
    startInfo("claudeCode@claude-2", `Claude Code · ${EVIL}`);
    await startNow("claudeCode@claude-2", ctx);
    const el = drawn("claudeCode@claude-2", `Claude Code · ${EVIL}`);
    const meter = document.createElement("div");
    meter.innerHTML = startButtonHtml(asStartInfo({ ...startInfo("claudeCode@claude-2", EVIL), label: EVIL })!, true).text;
    for (const root of [el, meter]) {
      expect(root.querySelectorAll("img, [onerror]")).toHaveLength(0);
      expect(root.querySelector("button.go")!.getAttribute("title")).toContain(EVIL);
    }
    expect(el.querySelector("[data-start-why]")!.textContent).toContain(EVIL);
  });
});
