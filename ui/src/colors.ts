// The pace colour scale: green under the allowance, amber at it, red ahead of it.

export const PACE_STOPS: readonly [number, [number, number, number]][] = [
  [-1, [52, 199, 120]],
  [-0.25, [52, 199, 120]],
  [0, [235, 190, 45]],
  [1, [224, 56, 56]],
];

/** A pace in [-1, 1] to a colour text "rgb(r,g,b)"; above 1 or not a number is red. */
export function paceRgb(p: number): string {
  for (let i = 0; i + 1 < PACE_STOPS.length; i++) {
    const [a, ca] = PACE_STOPS[i]!;
    const [b, cb] = PACE_STOPS[i + 1]!;
    if (p <= b) {
      const k = (p - a) / (b - a);
      const ch = ca.map((x, j) => Math.trunc(x + (cb[j]! - x) * k));
      return `rgb(${ch.join(",")})`;
    }
  }
  return "rgb(224,56,56)";
}
