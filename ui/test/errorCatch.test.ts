import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, setBridge } from "../src/bridge";
import { catchErrors, cutText, failureText, reportFailure, resetErrorCatch } from "../src/errorCatch";

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge();
  setBridge(fake);
  resetErrorCatch();
});
afterEach(() => setBridge(null));

const reports = () => fake.callsOf("report_js_error");

describe("the text of a failure", () => {
  class Weird {
    toJSON() {
      throw new Error("no");
    }
    toString() {
      return "weird";
    }
  }
  it.each([
    [undefined, ""],
    [null, ""],
    [new TypeError("x is null"), "TypeError: x is null"],
    [new Error("plain"), "plain"],
    ["a text", "a text"],
    [{ code: 5 }, '{"code":5}'],
    [42, "42"],
    [Symbol("s"), "Symbol(s)"],
    [new Weird(), "weird"],
  ])("%s", (x, want) => {
    expect(failureText(x)).toBe(want);
  });
});

describe("reporting", () => {
  it("sends a text reason exactly, with an empty stack and the page name", () => {
    catchErrors("main");
    reportFailure("boom");
    expect(reports()).toEqual([{ message: "boom", stack: "", page: "main" }]);
  });

  it("sends at most five reports per page load", () => {
    for (let i = 0; i < 7; i++) reportFailure(`e${i}`);
    expect(reports().map((r) => r.message)).toEqual(["e0", "e1", "e2", "e3", "e4"]);
  });

  it("does not use up a report on an empty failure", () => {
    reportFailure(undefined);
    reportFailure(new Error(""));
    for (let i = 0; i < 5; i++) reportFailure("x");
    expect(reports()).toHaveLength(5);
  });

  it("uses the fallback text when the failure has none", () => {
    reportFailure(undefined, "Script error.");
    expect(reports()[0]!.message).toBe("Script error.");
  });

  it("cuts the message to 2000 and the stack to 8000 units", () => {
    const e = new Error("m".repeat(5000));
    e.stack = "s".repeat(9000);
    reportFailure(e);
    expect(reports()[0]!.message).toHaveLength(2000);
    expect(reports()[0]!.stack).toHaveLength(8000);
  });

  it("never cuts inside a surrogate pair", () => {
    reportFailure("a".repeat(1999) + "😀tail");
    const m = String(reports()[0]!.message);
    expect(m).toBe("a".repeat(1999));
    expect(cutText("a😀", 2)).toBe("a");
    expect(cutText("a😀", 3)).toBe("a😀");
  });

  it("ignores a rejected report and still counts it", async () => {
    fake.fail("report_js_error", "native side gone");
    for (let i = 0; i < 6; i++) reportFailure("x");
    await new Promise((r) => setTimeout(r, 0));
    expect(reports()).toHaveLength(5);
  });

  it("catches uncaught errors and rejections of the window", () => {
    catchErrors("strip");
    window.dispatchEvent(new ErrorEvent("error", { error: new RangeError("bad"), message: "bad" }));
    window.dispatchEvent(new ErrorEvent("error", { message: "Script error." }));
    const ev = new Event("unhandledrejection") as Event & { reason: unknown };
    ev.reason = "rejected";
    window.dispatchEvent(ev);
    expect(reports().map((r) => [r.message, r.page])).toEqual([
      ["RangeError: bad", "strip"],
      ["Script error.", "strip"],
      ["rejected", "strip"],
    ]);
  });
});
