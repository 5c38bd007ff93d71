// What cell and group ids are made of, written exactly as the native side writes them: numbers
// in ids, the order of a tool's keys, and the tie-breaker that keeps ids unique. History
// points, alerts and reminders key on these ids, so both sides must give the same text.

/**
 * A number as it appears in ids: a whole number below 9e15 in magnitude as a decimal integer
 * ("300"), any other in its shortest decimal form without an exponent ("1.5", "0.0000001",
 * "1000000000000000000000").
 */
export function numberText(x: number): string {
  if (Number.isNaN(x)) return "nan";
  if (!Number.isFinite(x)) return x > 0 ? "inf" : "-inf";
  if (Number.isInteger(x) && Math.abs(x) < 9e15) return String(x === 0 ? 0 : x);
  // Without an argument, toExponential gives the shortest digits that read back as x.
  const sci = Math.abs(x).toExponential();
  const e = sci.indexOf("e");
  const digits = sci.slice(0, e).replace(".", "");
  const point = 1 + Number(sci.slice(e + 1));
  const sign = x < 0 ? "-" : "";
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

/** Orders texts by their UTF-8 bytes (which is the order of their code points). */
export function byteOrder(a: string, b: string): number {
  const ia = a[Symbol.iterator]();
  const ib = b[Symbol.iterator]();
  for (;;) {
    const ca = ia.next();
    const cb = ib.next();
    if (ca.done || cb.done) return ca.done ? (cb.done ? 0 : -1) : 1;
    const d = ca.value.codePointAt(0)! - cb.value.codePointAt(0)!;
    if (d !== 0) return d;
  }
}

/**
 * Hands out ids unique among those handed out before: an id already given gets "#2", "#3", …
 * appended, the first of those still free. Every cell (and group) that an answer gives is
 * counted in answer order, also one whose reset has passed, so that both sides number alike.
 */
export class IdTaker {
  private readonly taken = new Set<string>();

  take(id: string): string {
    let out = id;
    for (let n = 2; this.taken.has(out); n++) out = `${id}#${n}`;
    this.taken.add(out);
    return out;
  }
}
