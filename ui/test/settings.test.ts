import { describe, expect, it } from "vitest";
import {
  autoStartOf,
  barShown,
  codexName,
  forgetAccount,
  loadSettings,
  migrateSettings,
  onUnlessFalse,
  textList,
} from "../src/settings";
import { visibilityOf } from "../src/providers/registry";

describe("loading the settings file", () => {
  it.each([
    ['{"menu":"c"}', { bar: ["c:main"] }, ["menu"]],
    ['{"menu":"x","bar":["a:g"]}', { bar: ["a:g"] }, ["menu"]],
    ['{"alerts":90}', { alerts: [90, 95] }, []],
    ['{"bar":"c:main"}', { bar: [] }, []],
    ['{"lang":"fr"}', { lang: "auto" }, []],
    ['{"lang":"en"}', { lang: "en" }, []],
    ['{"hidden":["x:codex"],"theme":"dark"}', { hidden: ["x:codex"], theme: "dark", welcomed: false }, []],
  ])("%s", (file, want, gone) => {
    const s = loadSettings(file);
    expect(s).toMatchObject(want);
    for (const k of gone) expect(s).not.toHaveProperty(k);
  });

  it.each(["[]", "null", '"x"', "5", "{not json", "", undefined, null])(
    "a file holding %j leaves the defaults",
    (file) => {
      expect(loadSettings(file)).toEqual({
        hidden: [],
        bar: [],
        lang: "auto",
        welcomed: false,
        alerts: [90, 95],
        strip: false,
        hideTray: false,
        ntfyTopic: "",
      });
    },
  );

  it("a save after loading a legacy menu key writes no menu key", () => {
    expect(JSON.stringify(loadSettings('{"menu":"c"}'))).not.toContain("menu");
  });
});

describe("readers of values of the wrong type", () => {
  it.each([
    ["hidden", 5, []],
    ["hidden", "c:main", []],
    ["hidden", ["c:main", 7, null], ["c:main"]],
    ["stripBar", { a: 1 }, []],
  ])("%s holding %j reads as %j", (key, value, want) => {
    expect(textList({ [key]: value }, key)).toEqual(want);
  });

  it.each([
    [{ providers: null }, "auto"],
    [{ providers: [] }, "auto"],
    [{ providers: { grok: "blue" } }, "auto"],
    [{ providers: { grok: "blue" }, grok: false }, "hide"],
    [{ providers: { grok: "show" }, grok: false }, "show"],
    [{ providers: "hide" }, "auto"],
  ])("Grok visibility of %j is %s", (s, want) => {
    expect(visibilityOf("grok", s)).toBe(want);
  });

  it.each([
    [{}, true],
    [{ onTop: true }, true],
    [{ onTop: "no" }, true],
    [{ onTop: 0 }, true],
    [{ onTop: false }, false],
  ])("onTop of %j is on: %s", (s, want) => {
    expect(onUnlessFalse(s, "onTop")).toBe(want);
  });
});

describe("the legacy Grok switch", () => {
  it("adds grok: hide when providers has no Grok entry", () => {
    const s = loadSettings('{"grok":false,"providers":{"kiro":"show"}}');
    expect(migrateSettings(s)).toBe(true);
    expect(s.providers).toEqual({ kiro: "show", grok: "hide" });
    expect(s.grok).toBe(false);
  });

  it.each([
    ['{"grok":false,"providers":{"grok":"show"}}'],
    ['{"grok":true}'],
    ["{}"],
  ])("leaves %s alone", (file) => {
    const s = loadSettings(file);
    const before = JSON.stringify(s);
    expect(migrateSettings(s)).toBe(false);
    expect(JSON.stringify(s)).toBe(before);
  });

  it("replaces a providers value that is not an object", () => {
    const s = loadSettings('{"grok":false,"providers":null}');
    expect(migrateSettings(s)).toBe(true);
    expect(s.providers).toEqual({ grok: "hide" });
  });
});

describe("derived values", () => {
  it("the tray shows at most five of the chosen groups that exist, in the chosen order", () => {
    const groups = ["a", "b", "c", "d", "e", "f", "g"].map((id) => ({ id }));
    expect(barShown({ bar: ["gone", "g", "a", "b", "c", "d", "e", "f"] }, groups)).toEqual(["g", "a", "b", "c", "d"]);
  });

  it.each([
    ["codex", "Codex"],
    ["chatgpt", "ChatGPT"],
    [undefined, "ChatGPT"],
    [5, "ChatGPT"],
  ])("codexName %j gives %s", (v, want) => {
    expect(codexName({ codexName: v })).toBe(want);
  });
});

describe("the Auto-Starter's choices", () => {
  it.each([
    [{ targets: ["codex", "claudeCode", "codex", "grok"] }, "targets", ["claudeCode", "codex"]],
    [{ targets: ["codex@codex-3", "antigravityClaude", "claudeCode@claude-2", "codex@codex-3", "codex@codex-10", "claudeCode@codex-2", "codex@codex-01", "codex@codex-1"] }, "targets", ["antigravityClaude", "codex@codex-3", "claudeCode@claude-2", "codex@codex-10"]],
    [{ targets: "codex" }, "targets", []],
    [{ time: " 7:05 " }, "time", "7:05"],
    [{ time: "24:00" }, "time", "07:00"],
    [{ time: "7:5" }, "time", "07:00"],
    [{ time: 700 }, "time", "07:00"],
    [{ interval: "0:59" }, "interval", "5:01"],
    [{ interval: "1:00" }, "interval", "1:00"],
    [{ interval: "24:00" }, "interval", "24:00"],
    [{ interval: "24:01" }, "interval", "5:01"],
    [{ agyMode: "AUTO" }, "agyMode", "remind"],
    [{ agyMode: "auto" }, "agyMode", "auto"],
    [{ on: "yes" }, "on", false],
  ])("%j reads %s as %j", (autoStart, field, want) => {
    expect(autoStartOf({ autoStart })[field as keyof ReturnType<typeof autoStartOf>]).toEqual(want);
  });

  it("a value that is not an object gives every default", () => {
    expect(autoStartOf({ autoStart: [1] })).toEqual({
      on: false,
      time: "07:00",
      repeat: false,
      interval: "5:01",
      targets: [],
      agyMode: "remind",
      agyConsent: false,
    });
  });
});

describe("forgetting a removed account", () => {
  it("drops the ids of claude-2 everywhere and leaves claude-3 alone", () => {
    const s: Record<string, unknown> = {
      hidden: ["c:main@claude-2", "c:main@claude-3"],
      bar: ["c:main@claude-2", "x:codex"],
      cardOrder: ["c", "c@claude-2", "c@claude-3"],
      stripOrder: ["c:m:Opus@claude-2"],
      autoStart: { on: true, targets: ["claudeCode@claude-2", "claudeCode@claude-3"] },
    };
    forgetAccount(s, "claude-2");
    expect(s).toEqual({
      hidden: ["c:main@claude-3"],
      bar: ["x:codex"],
      cardOrder: ["c", "c@claude-3"],
      stripOrder: [],
      autoStart: { on: true, targets: ["claudeCode@claude-3"] },
    });
  });
});
