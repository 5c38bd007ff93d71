import { describe, expect, it } from "vitest";
import { redraw } from "../src/views/fieldKeep";

/** A tree as text, with each element's attributes in name order (their order means nothing). */
function shape(node: Node): string {
  if (!(node instanceof Element)) return `${node.nodeName}(${node.nodeValue ?? ""})`;
  const attrs = [...node.attributes].map((a) => `${a.name}=${a.value}`).sort();
  return `<${node.namespaceURI} ${node.tagName} ${attrs.join(" ")}>${[...node.childNodes].map(shape).join("")}</>`;
}

/** The tree a fresh parse of the markup gives. */
function parsed(markup: string): string {
  const fresh = document.createElement("div");
  fresh.innerHTML = markup;
  return shape(fresh);
}

function rootWith(markup: string): HTMLElement {
  const root = document.createElement("div");
  document.body.replaceChildren(root);
  redraw(root, markup);
  return root;
}

/** The mutations a redraw makes. */
function mutations(root: HTMLElement, markup: string): MutationRecord[] {
  const seen = new MutationObserver(() => undefined);
  seen.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  redraw(root, markup);
  const records = seen.takeRecords();
  seen.disconnect();
  return records;
}

describe("redraw", () => {
  it.each([
    ["a text", '<p class="a">40% left</p>', '<p class="a">38% left</p>'],
    ["attributes come and go", '<p class="a" data-x="1">t</p>', '<p data-y="2" class="b">t</p>'],
    ["another element at a place", "<p>t</p><span>u</span>", "<div>t</div><span>u</span>"],
    ["fewer and more children", "<ul><li>1</li><li>2</li><li>3</li></ul>", "<ul><li>1</li></ul><p>x</p><p>y</p>"],
    ["text against elements", "<p>a<b>b</b>c</p>", "<p><b>a</b>bc<i>d</i></p>"],
    ["comments", "<!--a--><p>t</p>", "<p>t</p><!--b-->"],
    ["pictures", '<svg viewBox="0 0 2 2"><path d="M0 0"/></svg>', '<svg viewBox="0 0 4 4"><path d="M1 1" fill="red"/><circle r="1"/></svg>'],
    ["an emptied view", "<header>h</header><main><p>t</p></main>", ""],
  ])("ends with the tree the new markup parses to: %s", (_, before, after) => {
    const root = rootWith(before);
    redraw(root, after);
    expect(shape(root)).toBe(parsed(after));
  });

  it("keeps the elements that stay and changes only what differs", () => {
    const root = rootWith('<section data-card="c"><h2>Claude</h2><b class="pct">40%</b></section>');
    const card = root.querySelector("section")!;
    const title = root.querySelector("h2")!;
    const records = mutations(root, '<section data-card="c"><h2>Claude</h2><b class="pct low">38%</b></section>');
    expect(root.querySelector("section")).toBe(card);
    expect(root.querySelector("h2")).toBe(title);
    expect(records.map((r) => `${r.type}:${(r.target as Element).nodeName ?? ""}`).sort()).toEqual([
      "attributes:B",
      "characterData:#text",
    ]);
  });

  it("markup the same as the last drawn leaves the page untouched", () => {
    const markup = '<div class="scroll"><section data-card="c"><b>40%</b><button data-do="refresh">R</button></section></div>';
    const root = rootWith(markup);
    // What the page sets on its own after drawing stays: the list's cap, a hidden message.
    root.querySelector<HTMLElement>(".scroll")!.style.maxHeight = "300px";
    expect(mutations(root, markup)).toEqual([]);
    expect(root.querySelector<HTMLElement>(".scroll")!.style.maxHeight).toBe("300px");
  });

  it("form fields show their markup again after any redraw, as a new parse would", () => {
    const markup = '<label><input type="checkbox" data-src="x" checked> x</label><input data-name value="a"><select><option>1</option><option selected>2</option></select>';
    const root = rootWith(markup);
    const box = root.querySelector<HTMLInputElement>("input[type=checkbox]")!;
    box.checked = false;
    root.querySelector<HTMLInputElement>("[data-name]")!.value = "typed";
    root.querySelector("select")!.selectedIndex = 0;
    redraw(root, markup);
    const again = root.querySelector<HTMLInputElement>("input[type=checkbox]")!;
    expect(again).not.toBe(box);
    expect([again.checked, root.querySelector<HTMLInputElement>("[data-name]")!.value, root.querySelector("select")!.value]).toEqual([
      true,
      "a",
      "2",
    ]);
  });
});
