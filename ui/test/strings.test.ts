import { afterEach, describe, expect, it } from "vitest";
import { en } from "../src/locales/en";
import { TABLES } from "../src/locales/languages";
import { currentLocale, LANGUAGES, setLanguage, setWindows, systemLanguage, t } from "../src/strings";

afterEach(() => {
  setWindows(false);
  setLanguage("auto");
});

describe("t", () => {
  it.each([
    [false, "hideTray", {}, "Hide Tallymere from the tray"],
    [true, "hideTray", {}, "Hide Tallymere from the taskbar"],
    [true, "closeWin", {}, "Close"],
    [false, "lowTitle", { tool: "Grok", label: "Weekly limit" }, "Grok: Weekly limit"],
    [false, "durDays", { d: 2, h: 0 }, "2d 0h"],
    [false, "readFailed", {}, "Could not read the limits: {why}"],
    [false, "readFailed", { why: "$& and $1 and $$" }, "Could not read the limits: $& and $1 and $$"],
    [false, "readFailed", { why: "{why} {pct}" }, "Could not read the limits: {why} {pct}"],
    [false, "readFailed", { why: "<b>x</b>" }, "Could not read the limits: <b>x</b>"],
    [false, "acctFailed", { name: "Codex" }, "The Codex sign-in could not be started. Try again, or check that Codex is installed."],
  ] as const)("windows=%s %s %j gives %s", (win, key, vars, want) => {
    setWindows(win);
    expect(t(key, vars)).toBe(want);
  });

  it("falls back to English for a language without a table", () => {
    setLanguage("fr");
    expect(t("refresh")).toBe("Refresh");
  });
});

describe("the English table", () => {
  it("holds the 445 keys, and every Windows wording but two has its base text", () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(445);
    const twins = keys.filter((k) => k.endsWith("Win"));
    const orphans = twins.filter((k) => !Object.hasOwn(en, k.slice(0, -3)));
    expect(orphans.sort()).toEqual(["closeWin", "welcomeTrayWin"]);
    expect(twins).toHaveLength(20);
  });

  it("uses the same placeholders in a base text and its Windows wording", () => {
    const names = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    for (const k of Object.keys(en).filter((k) => k.endsWith("Win"))) {
      const base = (en as Record<string, string>)[k.slice(0, -3)];
      if (base !== undefined) expect(names(base), k).toEqual(names((en as Record<string, string>)[k]!));
    }
  });
});

describe("the text tables", () => {
  const names = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  const english = en as Record<string, string>;

  it("the picker offers the ten tables in its order", () => {
    expect(LANGUAGES.map((l) => l.code)).toEqual(["en", "et", "de", "fi", "es", "sv", "lv", "ja", "zh-CN", "ko"]);
    expect(LANGUAGES[0]).toEqual({ code: "en", name: "English" });
  });

  it.each(Object.entries(TABLES).filter(([code]) => code !== "en"))(
    "%s has exactly the English keys, each with its placeholders",
    (_code, table) => {
      const t = table as Record<string, string>;
      expect(Object.keys(t).sort()).toEqual(Object.keys(en).sort());
      const wrong = Object.keys(en).filter((k) => JSON.stringify(names(t[k]!)) !== JSON.stringify(names(english[k]!)));
      expect(wrong).toEqual([]);
      expect(Object.values(t).every((v) => typeof v === "string")).toBe(true);
    },
  );

  it.each([
    ["de", "Übrig:", ""],
    ["ja", "残り：", ""],
    ["fi", "", ""],
    ["sv", "", "kvar"],
    ["en", "", "left"],
  ])("%s: the lead word is %j and the tail word %j", (code, lead, tail) => {
    setLanguage(code);
    expect([t("barLead"), t("barTail")]).toEqual([lead, tail]);
  });

  it.each([
    ["ja", "／"],
    ["zh-CN", "；"],
    ["ko", " · "],
    ["de", " · "],
  ])("%s joins tooltip parts with %j", (code, join) => {
    setLanguage(code);
    expect(t("tipJoin")).toBe(join);
  });

  it("a table's empty text is a value, not a gap to fill from English", () => {
    setLanguage("fi");
    expect(t("barTail")).toBe("");
    expect(t("refresh")).not.toBe("Refresh");
  });
});

describe("language choice", () => {
  it.each([
    ["zh-Hant-TW", "zh-TW"],
    ["zh-HK", "zh-TW"],
    ["zh-Hans-CN", "zh-CN"],
    ["zh", "zh-CN"],
    ["pt-BR", "pt-BR"],
    ["pt-PT", "pt-PT"],
    ["nb-NO", "en"],
    ["no", "en"],
    ["de-AT", "de"],
    ["EN-us", "en"],
  ])("system language %s wants the table %s", (tag, code) => {
    expect(systemLanguage(tag)).toBe(code);
  });

  it("a code without a table shows English, marks the document English and keeps its locale", () => {
    setLanguage("fr");
    expect(document.documentElement.lang).toBe("en");
    expect(currentLocale()).toBe("fr");
  });

  it("automatic uses the engine's own locale", () => {
    setLanguage("auto");
    expect(currentLocale()).toBeUndefined();
  });

  it("a code that is no locale tag formats with the engine's locale", () => {
    setLanguage("not a tag!");
    expect(currentLocale()).toBeUndefined();
  });
});
