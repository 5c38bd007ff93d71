import { describe, expect, it } from "vitest";
import { keepFocus, restoreFocus } from "../src/focusKeep";
import { EVIL } from "./fixtures/snapshots";

describe("keeping the field being typed in", () => {
  function page(markup: string): HTMLElement {
    document.body.innerHTML = `<main id="app">${markup}</main>`;
    return document.getElementById("app")!;
  }

  it("finds the same field again by its id or data attributes, whatever their values hold", () => {
    const markup = `<input type="text" data-acct-nick="${EVIL.replace(/"/g, "&quot;")}"><input id="x&quot;]" type="text"><input type="text" data-other="1">`;
    for (const pick of ["input[data-acct-nick]", "input[id]"]) {
      const root = page(markup);
      const el = root.querySelector<HTMLInputElement>(pick)!;
      el.focus();
      el.value = "typed";
      const kept = keepFocus(root);
      root.innerHTML = markup;
      restoreFocus(root, kept);
      expect(document.activeElement).toBe(root.querySelector(pick));
      expect(root.querySelector<HTMLInputElement>(pick)!.value).toBe("typed");
      expect(root.querySelector<HTMLInputElement>("[data-other]")!.value).toBe("");
    }
  });

  it("keeps nothing for a check box, a field outside the root, or a field the drawing removed", () => {
    const root = page('<input type="checkbox" data-src-switch="c"><input type="text" data-src-key="m">');
    root.querySelector<HTMLInputElement>("[data-src-switch]")!.focus();
    expect(keepFocus(root)).toBeNull();
    const outside = document.createElement("input");
    document.body.append(outside);
    outside.focus();
    expect(keepFocus(root)).toBeNull();
    root.querySelector<HTMLInputElement>("[data-src-key]")!.focus();
    const kept = keepFocus(root);
    root.innerHTML = '<div data-src-key-in-use>Key in use</div>';
    restoreFocus(root, kept);
    expect(root.querySelector("input")).toBeNull();
  });
});
