import { afterEach, describe, expect, it } from "vitest";
import { qrBox } from "../src/qrBox";
import { setLanguage } from "../src/strings";
import { EVIL } from "./fixtures/snapshots";

afterEach(() => setLanguage("auto"));

/** The box as a detached element. */
function drawn(...args: Parameters<typeof qrBox>): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = qrBox(...args).text;
  expect(root.children.length).toBe(1);
  return root.firstElementChild as HTMLElement;
}

describe("the QR box", () => {
  it.each([
    ["with a link key: a button that opens the link", "ntfy-ios", "BUTTON"],
    ["without one: a plain box", undefined, "DIV"],
  ])("%s", (_, link, tag) => {
    const box = drawn("https://ntfy.example/app", `App Store ${EVIL}`, link);
    expect([box.tagName, box.className]).toEqual([tag, "qr"]);
    expect(box.dataset.do).toBe(link && "link");
    expect(box.dataset.link).toBe(link);
    expect([...box.children].map((c) => c.tagName.toLowerCase())).toEqual(["svg", "span"]);
    const svg = box.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["104", "104"]);
    // The caption is text, never markup.
    expect(box.querySelector("span")!.textContent).toBe(`App Store ${EVIL}`);
    expect(box.querySelector("img")).toBeNull();
  });

  it("escapes a link key", () => {
    const box = drawn("x", "caption", `a"b<c>`);
    expect(box.dataset.link).toBe(`a"b<c>`);
  });

  it.each([
    ["a text too long for a code", "ntfy://ntfy.sh/" + "t".repeat(120) + "?display=Tallymere"],
    ["the empty text", ""],
  ])("shows the note to type it by hand for %s", (_, text) => {
    for (const [lang, note] of [
      ["en", "This name is too long for a QR code. Enter it in the app by hand."],
      ["de", "Dieser Name ist zu lang für einen QR-Code. Geben Sie ihn in der App von Hand ein."],
    ]) {
      setLanguage(lang!);
      const box = drawn(text, "caption", "ntfy-android");
      expect([box.tagName, box.className, box.dataset.do]).toEqual(["DIV", "qr", undefined]);
      expect(box.innerHTML).toBe(`<span>${note}</span>`);
    }
  });
});
