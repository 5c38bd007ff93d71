// Puts new markup into a view's root by changing only what differs from the nodes already
// there. Putting the whole text in place of the old one makes the engine build, lay out and
// paint every element again; most new markup differs from the last only in a few texts and
// attributes (a percentage, a time), and only those then change.
//
// The outcome is the same tree as the markup parsed anew: elements of the same tag at the same
// place are kept with their attributes and children brought in line; anything else is put in
// new. Form fields are always put in new, since a kept one would keep what the user typed or
// ticked where the view's markup says otherwise.

const FIELDS = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION"]);

function keeps(old: Node, next: Node): boolean {
  if (old.nodeType !== next.nodeType) return false;
  if (!(old instanceof Element)) return true;
  const n = next as Element;
  return old.namespaceURI === n.namespaceURI && old.tagName === n.tagName && !FIELDS.has(old.tagName);
}

function attributesMatch(old: Element, next: Element): void {
  for (const a of [...old.attributes]) {
    if (!next.hasAttributeNS(a.namespaceURI, a.localName)) old.removeAttributeNS(a.namespaceURI, a.localName);
  }
  for (const a of next.attributes) {
    if (old.getAttributeNS(a.namespaceURI, a.localName) !== a.value) {
      if (a.namespaceURI) old.setAttributeNS(a.namespaceURI, a.name, a.value);
      else old.setAttribute(a.name, a.value);
    }
  }
}

function childrenMatch(old: Node, next: Node): void {
  const olds = [...old.childNodes];
  const nexts = [...next.childNodes];
  nexts.forEach((n, i) => {
    const o = olds[i];
    if (o === undefined) {
      old.appendChild(n);
    } else if (keeps(o, n)) {
      nodeMatch(o, n);
    } else {
      old.replaceChild(n, o);
    }
  });
  for (const o of olds.slice(nexts.length)) old.removeChild(o);
}

function nodeMatch(old: Node, next: Node): void {
  if (old instanceof Element) {
    attributesMatch(old, next as Element);
    childrenMatch(old, next);
  } else if (old.nodeValue !== next.nodeValue) {
    old.nodeValue = next.nodeValue;
  }
}

/** Makes `root`'s children those of `markup`, keeping the nodes that stay. */
export function morph(root: HTMLElement, markup: string): void {
  const parsed = root.ownerDocument.createElement("template");
  parsed.innerHTML = markup;
  childrenMatch(root, parsed.content);
}
