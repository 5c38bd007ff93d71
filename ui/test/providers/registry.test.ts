import { afterEach, describe, expect, it } from "vitest";
import { activeSources, SOURCES, setStoreEdition, sourceOn, toolKeyOf } from "../../src/providers/registry";

afterEach(() => setStoreEdition(false));

describe("the source table", () => {
  it("has the 14 sources in the native order", () => {
    expect(SOURCES.map((s) => s.id)).toEqual([
      "m", "a", "x", "c", "g", "openrouter", "deepseek", "kimi", "minimax", "openai", "anthropic", "copilot", "kiro", "jetbrains",
    ]);
  });

  it("leaves JetBrains AI out of the store edition", () => {
    setStoreEdition(true);
    expect(activeSources().map((s) => s.id)).not.toContain("jetbrains");
    setStoreEdition(false);
    expect(activeSources()).toHaveLength(14);
  });
});

describe("whether a source is on", () => {
  it.each([
    ["c:main", { providers: { claude: "hide" } }, false],
    ["c:m:Opus@claude-2", { providers: { claude: "hide" } }, false],
    ["claude", { providers: { claude: "show" } }, true],
    ["copilot:main", { providers: { copilot: "hide" } }, false],
    ["g", { grok: false }, false],
    ["g", { grok: false, providers: { grok: "auto" } }, true],
    ["nosuch", { providers: { nosuch: "hide" } }, false],
    ["x", {}, true],
  ])("%s with %j: %s", (id, s, want) => {
    expect(sourceOn(id, s)).toBe(want);
  });

  it.each([
    ["c:main@claude-2", "c"],
    ["openrouter", "openrouter"],
    ["a:Gemini: fast", "a"],
  ])("the tool key of %s is %s", (id, key) => {
    expect(toolKeyOf(id)).toBe(key);
  });
});
