// What ids are made of: the native reading mappings write them the same way (their tests hold
// the same cases), and history, alerts and reminders key on them.
import { describe, expect, it } from "vitest";
import { byteOrder, IdTaker, numberText } from "../../src/quota/ids";

describe("numbers in ids", () => {
  it.each([
    [300, "300"],
    [-7, "-7"],
    [1.5, "1.5"],
    [0.1, "0.1"],
    [-0, "0"],
    [1e-7, "0.0000001"],
    [8999999999999999, "8999999999999999"],
    [9e15, "9000000000000000"],
    [1e16, "10000000000000000"],
    [18446744073709551615, "18446744073709552000"],
    [-1.5e20, "-150000000000000000000"],
    [1e21, "1000000000000000000000"],
    [123.456, "123.456"],
    [-0.00125, "-0.00125"],
  ])("%s is written %s", (x, text) => {
    expect(numberText(x)).toBe(text);
  });
});

describe("ids", () => {
  it("orders ids by their UTF-8 bytes, not by UTF-16 units or as numbers", () => {
    const ids = ["\u{1F600}", "b", "9", "\uFF01", "10", "B", "\u00E9"];
    expect(ids.sort(byteOrder)).toEqual(["10", "9", "B", "b", "\u00E9", "\uFF01", "\u{1F600}"]);
  });

  it("gives later copies of an id the first free number", () => {
    const ids = new IdTaker();
    const got = ["a", "a", "a#2", "b", "a", "a#2"].map((id) => ids.take(id));
    expect(got).toEqual(["a", "a#2", "a#2#2", "b", "a#3", "a#2#3"]);
  });
});
