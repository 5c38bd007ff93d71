import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { trackPage, type PageLife } from "../fixtures/pageLife";
import type { FakeBridge as Fake } from "../../src/bridge";
import type { LimitGroup } from "../../src/groups";
import { barAfter, stripBarAfter } from "../../src/views/settingsPicks";
import { checkOutcome } from "../../src/views/settingsAbout";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { renderQrCodeSvg } from "../../src/qrCode";
import { cleanTopic, newTopic, STORE_PAGES } from "../../src/views/settingsPhone";
import { EVIL, hostileSnapshot, HOSTILE_NICKS, realisticSnapshot } from "../fixtures/snapshots";

type Obj = Record<string, unknown>;

const groups = (...ids: string[]) => ids.map((id) => ({ id }) as LimitGroup);

describe("the tray's list after a tick or an untick", () => {
  const six = groups("a", "b", "c", "d", "e", "f");
  it.each([
    ["a tick goes to the end", ["a", "b"], "c", true, ["a", "b", "c"]],
    ["a tick drops remembered absent groups", ["gone", "a", "old"], "b", true, ["a", "b"]],
    ["a tick of a shown one moves it to the end", ["a", "b", "c"], "a", true, ["b", "c", "a"]],
    ["a tick past five keeps the first five (its box is disabled then)", ["a", "b", "c", "d", "e"], "f", true, ["a", "b", "c", "d", "e"]],
    ["an untick keeps remembered absent groups in place", ["gone", "a", "old", "b"], "a", false, ["gone", "old", "b"]],
    ["an untick drops present groups beyond five", ["a", "b", "c", "d", "e", "f"], "a", false, ["b", "c", "d", "e"]],
    ["an untick of an id not in the list changes nothing", ["a", "gone"], "b", false, ["a", "gone"]],
  ])("%s", (_, bar, id, on, want) => {
    expect(barAfter({ bar }, six, id, on)).toEqual(want);
  });
});

describe("the meter's selection after a tick or an untick", () => {
  const five = groups("a", "b", "c", "d", "e");
  it.each([
    ["without a selection of its own, a tick adds to every visible group", {}, "x", true, 1920, ["a", "b", "c", "d", "e", "x"]],
    ["without a selection, an untick leaves the others", {}, "c", false, 1920, ["a", "b", "d", "e"]],
    ["hidden groups are not shown, so not kept", { hidden: ["b"] }, "c", false, 1920, ["a", "d", "e"]],
    ["an absent remembered id drops out", { stripBar: ["a", "gone"] }, "b", true, 1920, ["a", "b"]],
    ["on a small screen only what fits is kept", {}, "e", true, 1000, ["a", "b", "c", "d", "e"]],
    ["the meter's own order is kept", { stripBar: ["a", "c"], stripOrder: ["c", "a"] }, "b", true, 1920, ["c", "a", "b"]],
  ])("%s", (_, s, id, on, width, want) => {
    expect(stripBarAfter(s as Obj, five, width, id, on)).toEqual(want);
  });
});

describe("the channel name", () => {
  it.each([
    ["HTTPS://ntfy.sh/My Topic!", "MyTopic"],
    ["  http://NTFY.SH/limits-00ff  ", "limits-00ff"],
    ["https://ntfy.sh.evil.example/x", "httpsntfyshevilexamplex"],
    ["https://other.example/abc", "httpsotherexampleabc"],
    ["ntfy.sh/abc", "ntfyshabc"],
    ["   ", ""],
    ["Ünïcode_näme-1", "ncode_nme-1"],
  ])("%j is stored as %j", (typed, want) => {
    expect(cleanTopic(typed, "ntfy.sh")).toBe(want);
  });

  it("a server with a port is taken off as a whole; with no host known nothing is taken off", () => {
    expect(cleanTopic("https://ntfy.example:8443/abc", "ntfy.example:8443")).toBe("abc");
    expect(cleanTopic("https://ntfy.sh/abc", "")).toBe("httpsntfyshabc");
  });

  it("a new one is limits- and 20 hexadecimal digits from the cryptographic source", () => {
    for (let i = 0; i < 20; i++) expect(newTopic()).toMatch(/^limits-[0-9a-f]{20}$/);
    const spy = vi.spyOn(crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(a: T): T => {
      (a as unknown as Uint8Array).set([0, 1, 15, 16, 127, 128, 200, 254, 255, 10]);
      return a;
    });
    expect(newTopic()).toBe("limits-00010f107f80c8feff0a");
    spy.mockRestore();
  });
});

describe("the store pages", () => {
  it("are the addresses the native side opens for the same link keys", () => {
    const links = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../../src/shell/links_commands.cpp"), "utf8");
    for (const [key, url] of Object.entries(STORE_PAGES)) expect(links).toContain(`{"${key}", "${url}"}`);
  });
});

describe("the update check's line", () => {
  it.each([
    [{ current: "1.0.37", latest: "1.0.38", newer: true }, "updateReady", "1.0.38", true],
    [{ current: "1.0.37", latest: null, newer: true }, "updateReady", "", true],
    [{ current: "1.0.37", latest: null, newer: false, noBuild: true }, "updateNoBuild", undefined, false],
    [{ current: "1.0.37", latest: null, newer: false }, "upToDate", "1.0.37", false],
    ["nonsense", "upToDate", "", false],
  ])("%j", (answer, key, v, newer) => {
    const out = checkOutcome(answer);
    expect([out.said.key, out.said.vars?.v, out.newer]).toEqual([key, v, newer]);
  });

  it("is the release not offered again, with its reason, for a package that restarted as another version", () => {
    const why = "the installed package reports 1.0.37, not 1.0.38";
    const out = checkOutcome({ current: "1.0.37", failed: why, latest: null, newer: false });
    expect(out).toEqual({ said: { key: "updateNotOffered", why }, newer: false });
  });
});

// ---- the view in the panel, with the native side faked ----

// One panel for these tests: every page load would add its own document listeners.
type Main = typeof import("../../src/main");
let main: Main;
let fake: Fake;
let state: typeof import("../../src/views/settingsState");

const app = () => document.getElementById("app")!;
const el = <T extends Element = HTMLElement>(sel: string) => app().querySelector<T>(sel);
const press = (sel: string) => el(sel)!.click();
const saved = (): Obj => {
  const writes = fake.callsOf("settings_write");
  return JSON.parse(String(writes[writes.length - 1]!.text));
};
const tick = (sel: string, on: boolean) => {
  const box = el<HTMLInputElement>(sel)!;
  box.checked = on;
  box.dispatchEvent(new Event("change", { bubbles: true }));
};
const type = (sel: string, value: string) => {
  const field = el<HTMLInputElement>(sel)!;
  field.value = value;
  field.dispatchEvent(new Event("change", { bubbles: true }));
};
const ids = (sel: string, attr: string) => [...app().querySelectorAll<HTMLElement>(sel)].map((e) => e.getAttribute(attr));

/** The panel in its settings view with these settings and the realistic snapshot. */
async function settingsWith(settings: Obj, snapshot: Obj | null = realisticSnapshot(Date.now())): Promise<void> {
  const { loadSettings } = await import("../../src/settings");
  main.state.settings = loadSettings(JSON.stringify({ welcomed: true, ...settings }));
  main.state.last = null;
  main.state.view = "main";
  main.state.traySent = true;
  main.state.reportsAvailable = true;
  state.settingsViewReset();
  fake.answer("autostart_get", false).answer("accounts_state", null);
  for (const cmd of ["ntfy_send", "notify", "check_update", "install_update", "autostart_set", "strip_set", "set_dock"]) fake.answer(cmd, null);
  if (snapshot) fake.fire("snapshot", snapshot);
  press('footer [data-do="settings"]');
  await vi.waitFor(() => expect(fake.callsOf("autostart_get").length).toBeGreaterThan(0));
  fake.calls.length = 0;
}

let life: PageLife | undefined;

beforeAll(async () => {
  life = trackPage();
  vi.resetModules();
  document.body.innerHTML = '<main id="app"></main>';
  const bridge = await import("../../src/bridge");
  fake = new bridge.FakeBridge();
  fake.answer("settings_read", JSON.stringify({ welcomed: true })).answer("ntfy_host", "ntfy.sh");
  bridge.setBridge(fake);
  main = await import("../../src/main");
  state = await import("../../src/views/settingsState");
  await vi.waitFor(() => expect(fake.callsOf("ready")).toHaveLength(1), { timeout: 2000 });
}, 60000);

afterAll(() => life?.release());

describe("the settings view", () => {
  it("draws the blocks in their order; with no snapshot the model lists are empty", async () => {
    await settingsWith({}, null);
    expect(ids("[data-block]", "data-block")).toEqual(["menubar", "meter", "limits", "autostart", "alerts", "phone", "general", "sources", "about"]);
    expect(app().querySelectorAll("[data-bar], [data-toggle]")).toHaveLength(0);
    expect(el('[data-block="menubar"] .seth')!.textContent).toBe("Which models do you want in the tray?");
    expect(el("[data-bar-max]")!.textContent).toBe("Tallymere shows up to 5 models in the tray. The floating meter has room for every model.");
    await settingsWith({});
    expect(ids("[data-bar]", "data-bar")).toEqual(["a:Gemini models", "a:Claude and GPT models", "x:codex", "c:main", "c:m:Opus", "minimax:main"]);
    expect([...app().querySelectorAll('[data-block="limits"] .line span')].map((s) => s.textContent)).toEqual([
      "Antigravity: Gemini models",
      "Antigravity: Claude and GPT models",
      "ChatGPT",
      "Claude Code",
      "Claude Code: Opus",
      "MiniMax",
    ]);
  });

  it("five tray models disable the unticked boxes until one is unticked; each change is saved and sent", async () => {
    await settingsWith({ bar: ["gone", "a:Gemini models"] });
    for (const id of ["x:codex", "c:main", "c:m:Opus", "minimax:main"]) tick(`[data-bar="${id}"]`, true);
    expect(saved().bar).toEqual(["a:Gemini models", "x:codex", "c:main", "c:m:Opus", "minimax:main"]);
    expect(el<HTMLInputElement>('[data-bar="a:Claude and GPT models"]')!.disabled).toBe(true);
    expect(app().querySelectorAll("[data-bar]:disabled")).toHaveLength(1);
    await vi.waitFor(() => expect(fake.callsOf("set_tray_items").length).toBeGreaterThan(0));
    const items = fake.callsOf("set_tray_items");
    expect(items[items.length - 1]!.items as Obj[]).toHaveLength(5);
    tick('[data-bar="x:codex"]', false);
    expect(app().querySelectorAll("[data-bar]:disabled")).toHaveLength(0);
    expect(saved().bar).toEqual(["a:Gemini models", "c:main", "c:m:Opus", "minimax:main"]);
  });

  it("switching the meter off while the tray is hidden shows the tray; meter switches reach the native side in turn", async () => {
    await settingsWith({ strip: true, hideTray: true });
    expect(el("[data-strip-pick]")).not.toBeNull();
    let release = () => undefined as void;
    fake.answer("strip_set", () => new Promise<void>((ok) => (release = ok)));
    tick("[data-strip]", false);
    expect(saved()).toMatchObject({ strip: false, hideTray: false });
    expect(fake.callsOf("tray_visible")).toEqual([{ on: true }]);
    expect(el("[data-strip-pick]")).toBeNull();
    expect(el("[data-hide-tray]")).toBeNull();
    tick("[data-strip]", true);
    await Promise.resolve();
    expect(fake.callsOf("strip_set")).toEqual([{ on: false }]);
    release();
    await vi.waitFor(() => expect(fake.callsOf("strip_set")).toEqual([{ on: false }, { on: true }]));
    expect(saved().strip).toBe(true);
  });

  it("a meter pick stores what the meter shows plus or minus one, and a full meter disables the rest", async () => {
    vi.spyOn(screen, "availWidth", "get").mockReturnValue(1000);
    try {
      await settingsWith({ strip: true });
      expect(el("[data-strip-max]")!.textContent).toBe("This screen fits up to 4 models on the meter. More fit when the models are stacked.");
      expect(app().querySelectorAll("[data-strip-pick]:checked")).toHaveLength(4);
      expect(app().querySelectorAll("[data-strip-pick]:disabled")).toHaveLength(2);
      tick('[data-strip-pick="x:codex"]', false);
      expect(saved().stripBar).toEqual(["a:Gemini models", "a:Claude and GPT models", "c:main"]);
      expect(app().querySelectorAll("[data-strip-pick]:disabled")).toHaveLength(0);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("thresholds, reminders, limits and reports are saved without a new drawing", async () => {
    await settingsWith({});
    const before = el('[data-block="alerts"]');
    tick('[data-alert="75"]', true);
    tick('[data-alert="90"]', false);
    tick("[data-reset-remind]", false);
    tick('[data-toggle="c:main"]', false);
    tick("[data-err-reports]", false);
    expect(saved()).toMatchObject({ alerts: [95, 75], resetRemind: false, hidden: ["c:main"], errorReports: false });
    expect(el('[data-block="alerts"]')).toBe(before);
    expect([...app().querySelectorAll("[data-alert]")].map((e) => e.closest("label")!.textContent)).toEqual(["75%", "90%", "95%"]);
    tick('[data-toggle="c:main"]', true);
    expect(saved().hidden).toEqual([]);
  });

  it("the language picker offers automatic and the ten languages, and applies a choice at once", async () => {
    await settingsWith({ lang: "auto" });
    expect(el("[data-lang-toggle]")!.textContent).toBe("Automatic ▾");
    expect(el(".menu")).toBeNull();
    press("[data-lang-toggle]");
    expect(el("[data-lang-toggle]")!.getAttribute("aria-expanded")).toBe("true");
    expect(ids("[data-lang-opt]", "data-lang-opt")).toEqual(["auto", "en", "et", "de", "fi", "es", "sv", "lv", "ja", "zh-CN", "ko"]);
    expect(ids('[data-lang-opt][aria-selected="true"]', "data-lang-opt")).toEqual(["auto"]);
    press('[data-lang-opt="de"]');
    try {
      expect(saved().lang).toBe("de");
      expect(fake.callsOf("error_report_lang")).toEqual([{ lang: "de" }]);
      expect(el(".menu")).toBeNull();
      expect(el("[data-lang-toggle]")!.textContent).toBe("Deutsch ▾");
      expect(el(".ptitle")!.textContent).toBe("Einstellungen");
      expect(el('[data-alert="75"]')!.closest("label")!.textContent).toMatch(/^75\s%$/);
    } finally {
      press("[data-lang-toggle]");
      press('[data-lang-opt="auto"]');
    }
    expect(document.documentElement.lang).toBe("en");
  });

  it("a channel made for the user, one typed by them, and the test message", async () => {
    await settingsWith({});
    expect(el("[data-ntfy]")).toBeNull();
    expect(el<HTMLButtonElement>('[data-do="ntfy-test"]')!.disabled).toBe(true);
    press('[data-do="ntfy-new"]');
    const made = String(saved().ntfyTopic);
    expect(made).toMatch(/^limits-[0-9a-f]{20}$/);
    expect(el<HTMLInputElement>("[data-ntfy]")!.value).toBe(made);

    type("[data-ntfy]", "HTTPS://ntfy.sh/My Topic!");
    expect(saved().ntfyTopic).toBe("MyTopic");
    press('[data-do="ntfy-test"]');
    await vi.waitFor(() => expect(el("[data-ntfy-state]")?.textContent).toBe("Sent. Check your phone."));
    expect(fake.callsOf("ntfy_send")).toEqual([{ topic: "MyTopic", title: "Tallymere", message: "Notifications are on." }]);
    fake.fail("ntfy_send", "invalid topic");
    press('[data-do="ntfy-test"]');
    await vi.waitFor(() => expect(el("[data-ntfy-state]")?.textContent).toBe("Could not send. Check the channel name and your connection."));

    // Only spaces: no channel; the field stays while the user types their own.
    press('[data-do="ntfy-own"]');
    type("[data-ntfy]", "   ");
    expect(saved().ntfyTopic).toBe("");
    expect(el("[data-ntfy-state]")).toBeNull();
    expect(el<HTMLButtonElement>('[data-do="ntfy-test"]')!.disabled).toBe(true);
    expect(el<HTMLInputElement>("[data-ntfy]")!.value).toBe("");
  });

  it.each([
    ["a newer version", { current: "1.0.37", latest: "1.0.38", newer: true }, "Version 1.0.38 is available.", true],
    ["none for this computer", { current: "1.0.37", latest: null, newer: false, noBuild: true }, "A newer version is out, but not yet for this computer. Nothing to do for now.", false],
    ["the latest", { current: "1.0.37", latest: null, newer: false }, "You have the latest version (1.0.37).", false],
    [
      "a newer version for a program the package manager keeps",
      { current: "1.0.37", latest: "1.0.38", managed: true, newer: true },
      "Version 1.0.38 is available. Tallymere was installed by the system's package manager; update it with the package manager.",
      false,
    ],
    ["a failure", new Error("offline"), "Could not check. Try again later.", false],
  ])("Check for updates finds %s", async (_, answer, line, button) => {
    await settingsWith({});
    if (answer instanceof Error) fake.fail("check_update", answer.message);
    else fake.answer("check_update", answer);
    press('[data-do="check-update"]');
    expect(el("[data-update]")!.textContent).toBe("Checking…");
    await vi.waitFor(() => expect(el("[data-update]")!.textContent).toContain(line));
    expect(el('[data-update] [data-do="install-update"]') !== null).toBe(button);
  });

  it("a failed install says so; the install button is gone while it runs", async () => {
    await settingsWith({});
    fake.answer("check_update", { current: "1.0.37", latest: "1.0.38", newer: true });
    press('[data-do="check-update"]');
    await vi.waitFor(() => expect(el('[data-do="install-update"]')).not.toBeNull());
    let fail = (_: Error) => undefined as void;
    fake.answer("install_update", () => new Promise((_, no) => (fail = no)));
    press('[data-do="install-update"]');
    expect(el("[data-update]")!.textContent).toBe("Updating…");
    expect(el('[data-do="install-update"]')).toBeNull();
    fail(new Error("the update's signature is for version 1.0.30, not for the announced 1.0.38"));
    await vi.waitFor(() => expect(el("[data-update]")!.textContent).toBe("Update failed. Try again later."));
    expect(fake.callsOf("install_update")).toHaveLength(1);
    // The reason is its own line under the failure line, and goes with the next check.
    expect(el("[data-update] + [data-update-why]")!.textContent).toBe(
      "Reason: the update's signature is for version 1.0.30, not for the announced 1.0.38",
    );
    fake.answer("check_update", () => new Promise(() => undefined));
    press('[data-do="check-update"]');
    expect(el("[data-update]")!.textContent).toBe("Checking…");
    expect(el("[data-update-why]")).toBeNull();
  });

  it.each([
    // Outside text stays text: markup in a reason is shown, never made.
    ["en", '<img src=x onerror="alert(1)"> & "more"', "Update failed. Try again later.", 'Reason: <img src=x onerror="alert(1)"> & "more"'],
    ["de", "the update's signature names no version", "Update fehlgeschlagen. Versuchen Sie es später erneut.", "Grund: the update's signature names no version"],
    ["ja", "update download failed: timeout", "アップデートに失敗しました。しばらくしてから、もう一度お試しください。", "理由：update download failed: timeout"],
  ])("a failed install in %s keeps its line and shows the native reason under it as text", async (lang, reason, line, why) => {
    const { setLanguage } = await import("../../src/strings");
    await settingsWith({ lang });
    setLanguage(lang);
    try {
      fake.answer("check_update", { current: "1.0.37", latest: "1.0.38", newer: true });
      press('[data-do="check-update"]');
      await vi.waitFor(() => expect(el('[data-do="install-update"]')).not.toBeNull());
      fake.fail("install_update", reason);
      press('[data-do="install-update"]');
      await vi.waitFor(() => expect(el("[data-update-why]")).not.toBeNull());
      expect(el("[data-update]")!.textContent).toBe(line);
      expect(el("[data-update-why]")!.textContent).toBe(why);
      expect(el("[data-update-why]")!.children).toHaveLength(0);
      expect(el("[data-update] + [data-update-why]")).not.toBeNull();
    } finally {
      setLanguage("en");
    }
  });

  it("an install the package manager must do says so, in the user's language, and offers no retry", async () => {
    const { setLanguage } = await import("../../src/strings");
    await settingsWith({ lang: "de" });
    setLanguage("de");
    try {
      fake.answer("check_update", { current: "1.0.37", latest: "1.0.38", newer: true });
      press('[data-do="check-update"]');
      await vi.waitFor(() => expect(el('[data-do="install-update"]')).not.toBeNull());
      fake.fail("install_update", "Tallymere was installed by the system's package manager; update it with the package manager");
      press('[data-do="install-update"]');
      await vi.waitFor(() =>
        expect(el("[data-update]")!.textContent).toBe(
          "Tallymere wurde mit der Paketverwaltung des Systems installiert; aktualisieren Sie es mit der Paketverwaltung.",
        ),
      );
      expect(el('[data-do="install-update"]')).toBeNull();
      expect(el("[data-update-why]")).toBeNull();
    } finally {
      setLanguage("en");
    }
  });

  it("the automatic check tells a program the package manager keeps of a new version without a notification", async () => {
    const { autoCheckUpdate } = await import("../../src/views/settingsAbout");
    await settingsWith({});
    fake.answer("check_update", { current: "1.0.37", latest: "1.0.38", managed: true, newer: true });
    await autoCheckUpdate(main.settingsCtx);
    expect(fake.callsOf("notify")).toEqual([]);
    expect(el("[data-update]")!.textContent).toContain("update it with the package manager");
    expect(el('[data-do="install-update"]')).toBeNull();
  });

  it("the automatic check announces each new version once, and is silent otherwise", async () => {
    const { autoCheckUpdate } = await import("../../src/views/settingsAbout");
    await settingsWith({});
    fake.answer("check_update", { current: "1.0.37", latest: "1.0.38", newer: true });
    await autoCheckUpdate(main.settingsCtx);
    await autoCheckUpdate(main.settingsCtx);
    expect(fake.callsOf("notify")).toEqual([
      { title: "Tallymere", body: "Version 1.0.38 is available. To update, open Tallymere and go to Settings." },
    ]);
    expect(el("[data-update]")!.textContent).toContain("Version 1.0.38 is available.");
    for (const answer of [{ newer: true, latest: "" }, { newer: false, noBuild: true }]) {
      fake.answer("check_update", answer);
      await autoCheckUpdate(main.settingsCtx);
    }
    fake.fail("check_update", "offline");
    await autoCheckUpdate(main.settingsCtx);
    fake.answer("check_update", { current: "1.0.37", latest: "1.0.39", newer: true });
    await autoCheckUpdate(main.settingsCtx);
    expect(fake.callsOf("notify").map((n) => n.body)).toEqual([
      "Version 1.0.38 is available. To update, open Tallymere and go to Settings.",
      "Version 1.0.39 is available. To update, open Tallymere and go to Settings.",
    ]);
  });

  it("the automatic check after a restart tells of an update that installed another version, once and without a notification", async () => {
    const { autoCheckUpdate } = await import("../../src/views/settingsAbout");
    await settingsWith({});
    const why = "the installed package reports 1.0.37, not 1.0.38";
    fake.answer("check_update", { current: "1.0.37", failed: why, latest: null, newer: false });
    await autoCheckUpdate(main.settingsCtx);
    expect(el("[data-update]")!.textContent).toBe(
      "Update failed: the installed program is not the version that was announced, so this release will not be offered again until a new one is out.",
    );
    expect(el("[data-update] + [data-update-why]")!.textContent).toBe(`Reason: ${why}`);
    expect(el('[data-do="install-update"]')).toBeNull();
    // Told once per page load: a later automatic check leaves a newer line alone.
    fake.answer("check_update", { current: "1.0.37", latest: null, newer: false });
    press('[data-do="check-update"]');
    await vi.waitFor(() => expect(el("[data-update]")!.textContent).toBe("You have the latest version (1.0.37)."));
    fake.answer("check_update", { current: "1.0.37", failed: why, latest: null, newer: false });
    await autoCheckUpdate(main.settingsCtx);
    expect(el("[data-update]")!.textContent).toBe("You have the latest version (1.0.37).");
    expect(fake.callsOf("notify")).toEqual([]);
  });

  it("quitting takes a second press; Back in between cancels the question", async () => {
    await settingsWith({});
    press('footer [data-do="quit"]');
    expect(el("[data-quit-ask]")!.textContent).toContain("open Tallymere from the app menu");
    press('footer [data-do="back"]');
    press('footer [data-do="settings"]');
    expect(el("[data-quit-ask]")).toBeNull();
    expect(el('footer [data-do="quit-yes"]')).toBeNull();
    press('footer [data-do="quit"]');
    expect(fake.callsOf("quit")).toHaveLength(0);
    press('footer [data-do="quit-yes"]');
    expect(fake.callsOf("quit")).toHaveLength(1);
  });

  it("open at login: the box is on at once, and takes the native answer when the change fails", async () => {
    await settingsWith({});
    expect(el<HTMLInputElement>("[data-auto]")!.checked).toBe(false);
    tick("[data-auto]", true);
    expect(fake.callsOf("autostart_set")).toEqual([{ on: true }]);
    expect(state.settingsView.autostart).toBe(true);
    fake.fail("autostart_set", "autostart folder is read-only").answer("autostart_get", true);
    tick("[data-auto]", false);
    await vi.waitFor(() => expect(el<HTMLInputElement>("[data-auto]")!.checked).toBe(true));
    expect(state.settingsView.autostart).toBe(true);
  });

  it("the test notification shows its note; the desktop has no settings page to link to", async () => {
    await settingsWith({});
    expect(el('[data-link="notifications"]')).toBeNull();
    press('[data-do="test-notify"]');
    expect(fake.callsOf("notify")).toEqual([{ title: "Tallymere", body: "Notifications are on." }]);
    expect(el("[data-notify-note]")!.textContent).toBe(
      "A test notification should now appear on your screen. No notification appeared? Open your desktop's notification settings and allow Tallymere.",
    );
  });
});

describe("the phone block's QR codes", () => {
  const svgs = (sel: string) => [...app().querySelectorAll(`${sel} .qr svg`)].map((e) => e.outerHTML);
  const code = (text: string) => {
    const box = document.createElement("div");
    box.innerHTML = renderQrCodeSvg(text, 104);
    return box.firstElementChild!.outerHTML;
  };
  const details = (sel: string) => el<HTMLDetailsElement>(sel)!;
  const toggle = (sel: string, open: boolean) => {
    details(sel).open = open;
    details(sel).dispatchEvent(new Event("toggle"));
  };

  it("the store codes open the store pages and are open while no channel is set", async () => {
    await settingsWith({});
    expect(details("[data-store-qrs]").open).toBe(true);
    expect(el("[data-topic-qrs]")).toBeNull();
    expect(svgs("[data-store-qrs]")).toEqual([code(STORE_PAGES["ntfy-ios"]), code(STORE_PAGES["ntfy-android"])]);
    expect(ids("[data-store-qrs] button.qr", "data-link")).toEqual(["ntfy-ios", "ntfy-android"]);
    expect([...app().querySelectorAll("[data-store-qrs] .qr span")].map((s) => s.textContent)).toEqual(["App Store", "Google Play"]);
    press('[data-store-qrs] button.qr[data-link="ntfy-android"]');
    expect(fake.callsOf("open_link")).toEqual([{ what: "ntfy-android" }]);
  });

  it("with a channel: the store codes close, the channel's codes name it on the ntfy server, and both keep the user's choice", async () => {
    await settingsWith({ ntfyTopic: "MyTopic" });
    expect(details("[data-store-qrs]").open).toBe(false);
    expect(details("[data-topic-qrs]").open).toBe(false);
    expect(svgs("[data-topic-qrs]")).toEqual([code("ntfy://ntfy.sh/MyTopic?display=Tallymere"), code("https://ntfy.sh/MyTopic")]);
    expect(app().querySelectorAll("[data-topic-qrs] button")).toHaveLength(0);
    toggle("[data-topic-qrs]", true);
    toggle("[data-store-qrs]", true);
    main.render();
    expect([details("[data-store-qrs]").open, details("[data-topic-qrs]").open]).toEqual([true, true]);
    toggle("[data-store-qrs]", false);
    type("[data-ntfy]", "");
    expect(details("[data-store-qrs]").open).toBe(false);
  });

  it("the toggle the engine fires for a box drawn open is not the user's: a new channel closes the store codes", async () => {
    await settingsWith({});
    details("[data-store-qrs]").dispatchEvent(new Event("toggle"));
    press('[data-do="ntfy-new"]');
    expect(details("[data-store-qrs]").open).toBe(false);
    // Opened by the user, it stays open.
    toggle("[data-store-qrs]", true);
    main.render();
    expect(details("[data-store-qrs]").open).toBe(true);
  });

  it("a channel too long for a code says so in that box alone", async () => {
    await settingsWith({ ntfyTopic: "t".repeat(110) });
    const boxes = [...app().querySelectorAll("[data-topic-qrs] .qr")].map((b) => b.textContent);
    expect(boxes[0]).toBe("This name is too long for a QR code. Enter it in the app by hand.");
    expect(app().querySelectorAll("[data-topic-qrs] .qr svg")).toHaveLength(1);
    expect(el<HTMLButtonElement>('[data-do="ntfy-test"]')!.disabled).toBe(false);
  });
});

describe("drawing anew while the user types", () => {
  /** Focuses a field, types into it without committing, and puts the caret at `at`. */
  function typeInto(sel: string, text: string, at: number): HTMLInputElement {
    const field = el<HTMLInputElement>(sel)!;
    field.focus();
    field.value = text;
    field.setSelectionRange(at, at);
    return field;
  }

  it("keeps the channel field's text, caret and focus across a redraw; a committed name shows as stored", async () => {
    await settingsWith({ ntfyTopic: "old" });
    const before = typeInto("[data-ntfy]", "half typed", 4);
    main.render();
    const after = el<HTMLInputElement>("[data-ntfy]")!;
    expect(after).not.toBe(before);
    expect([after.value, after.selectionStart, document.activeElement === after]).toEqual(["half typed", 4, true]);
    // Enter commits: the handler's cleaned name is what shows, and the field keeps the focus.
    after.dispatchEvent(new Event("change", { bubbles: true }));
    const committed = el<HTMLInputElement>("[data-ntfy]")!;
    expect([committed.value, document.activeElement === committed]).toEqual(["halftyped", true]);
  });

  it("keeps an account's nickname being typed when the accounts answer draws the block anew", async () => {
    await settingsWith({});
    const account = { id: "claude-2", tool: "claude", email: null, plan: null, signedIn: true };
    const answer = (list: Obj[]) => ({ list, defaults: {}, installed: { claude: true, codex: false }, max: 3 });
    fake.answer("accounts_state", answer([account]));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(el('[data-acct-nick="claude-2"]')).not.toBeNull());
    typeInto('[data-acct-nick="claude-2"]', "Work lap", 8);
    fake.answer("accounts_state", answer([account, { ...account, id: "claude-3" }]));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(el('[data-acct-nick="claude-3"]')).not.toBeNull());
    const field = el<HTMLInputElement>('[data-acct-nick="claude-2"]')!;
    expect([field.value, field.selectionStart, document.activeElement === field]).toEqual(["Work lap", 8, true]);
    expect(el<HTMLInputElement>('[data-acct-nick="claude-3"]')!.value).toBe("");
  });
});

describe("hostile texts in the settings view", () => {
  it("no group name, setting, version or account text becomes markup", async () => {
    await settingsWith({ ...HOSTILE_NICKS, ntfyTopic: EVIL, bar: [EVIL], lang: EVIL, strip: true }, hostileSnapshot(Date.now()));
    fake.answer("check_update", { current: EVIL, latest: EVIL, newer: true });
    fake.answer("accounts_state", {
      list: [{ id: "claude-2", tool: "claude", email: `${EVIL}@x.org`, plan: EVIL, signedIn: false }],
      defaults: { claude: EVIL },
      installed: { claude: true, codex: true },
      max: 3,
    });
    main.state.appVersion = EVIL;
    press('[data-do="check-update"]');
    fake.fire("snapshot", hostileSnapshot(Date.now()));
    press("[data-lang-toggle]");
    await vi.waitFor(() => expect(el("[data-update]")!.textContent).toContain(`Version ${EVIL} is available.`));
    await vi.waitFor(() => expect(el('[data-acct-row="claude-2"]')).not.toBeNull());
    main.state.appVersion = "";
    expect(app().querySelectorAll("img")).toHaveLength(0);
    expect(app().querySelectorAll("[onerror]")).toHaveLength(0);
    expect(el<HTMLInputElement>("[data-ntfy]")!.value).toBe(EVIL);
    expect(el("[data-about]")!.textContent).toContain(`Version ${EVIL}`);
    const labels = [...app().querySelectorAll('[data-block="limits"] .line span')].map((s) => s.textContent);
    expect(labels.filter((l) => l!.endsWith(`: ${EVIL}`)).length).toBeGreaterThan(0);
    expect(ids("[data-toggle]", "data-toggle")).toContain(`c:m:${EVIL}`);
  });
});
