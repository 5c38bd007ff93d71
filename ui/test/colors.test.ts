import { describe, expect, it } from "vitest";
import { paceRgb } from "../src/colors";

describe("the pace colour scale", () => {
  it.each([
    [-3, "rgb(52,199,120)"],
    [-1, "rgb(52,199,120)"],
    [-0.25, "rgb(52,199,120)"],
    [-0.125, "rgb(143,194,82)"],
    [0, "rgb(235,190,45)"],
    [0.25, "rgb(232,156,47)"],
    [0.5, "rgb(229,123,50)"],
    [0.75, "rgb(226,89,53)"],
    [1, "rgb(224,56,56)"],
    [2, "rgb(224,56,56)"],
    [NaN, "rgb(224,56,56)"],
  ])("paceRgb(%s) = %s", (p, want) => {
    expect(paceRgb(p)).toBe(want);
  });
});
