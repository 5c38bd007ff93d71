import { afterEach, describe, expect, it, vi } from "vitest";
import { applyTheme, asTheme, flipIcon, flipped, icon, isDark, layoutIcon, topIcon } from "../src/theme";

function systemPrefersDark(dark: boolean): void {
  vi.stubGlobal("matchMedia", (q: string) => ({ matches: dark && q.includes("dark"), addEventListener() {} }));
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute("data-theme");
});

describe("theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["blue", "auto"],
    [undefined, "auto"],
    ["Dark", "auto"],
  ])("asTheme(%j) = %s", (v, want) => {
    expect(asTheme(v)).toBe(want);
  });

  it.each([
    ["auto", true, true, "sun", "light"],
    ["auto", false, false, "moon", "dark"],
    ["dark", false, true, "sun", "light"],
    ["light", true, false, "moon", "dark"],
    ["blue", true, true, "sun", "light"],
  ])("theme %s with a dark system %s: dark %s, icon %s, a press gives %s", (theme, sys, dark, ic, next) => {
    systemPrefersDark(sys);
    applyTheme(theme);
    expect(document.documentElement.hasAttribute("data-theme")).toBe(theme === "light" || theme === "dark");
    expect([isDark(), flipIcon(), flipped()]).toEqual([dark, ic, next]);
  });

  it("picks the on-top and layout icons", () => {
    expect([topIcon(true), topIcon(false), layoutIcon(true), layoutIcon(false)]).toEqual(["pin-on", "pin-off", "row", "stack"]);
    expect(icon("moon").text).toContain('data-icon="moon"');
  });
});
