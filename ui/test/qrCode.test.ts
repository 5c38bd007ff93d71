import { createRequire } from "node:module";
import jsQR from "jsqr";
import QRCode from "qrcode";
import { describe, expect, it } from "vitest";
import { buildQrMatrix, penaltyScore, QR_MAX_BYTES, renderQrCodeSvg, symbolForMask } from "../src/qrCode";

// The reference encoder's mask scoring: its runs, blocks and look-alikes follow the standard;
// its balance rule rounds differently, so that one is computed here.
type RefMatrix = ReturnType<typeof QRCode.create>["modules"];
const refPenalty = createRequire(import.meta.url)("qrcode/lib/core/mask-pattern") as Record<
  "getPenaltyN1" | "getPenaltyN2" | "getPenaltyN3",
  (m: RefMatrix) => number
>;

const NTFY_LINK = "ntfy://ntfy.sh/MyTopic?display=Tallymere";
const utf8 = (text: string) => new TextEncoder().encode(text);

/** A text of exactly n UTF-8 bytes, mixing letters, digits, symbols and a two-byte letter. */
function textOf(n: number): string {
  const base = "Tallymere é 0123456789 ?&=/:%#".repeat(8);
  let s = "";
  for (const ch of base) {
    if (utf8(s + ch).length > n) break;
    s += ch;
  }
  return s.padEnd(s.length + n - utf8(s).length, "x");
}

/**
 * Draws the SVG markup the way a viewer would: the white background over the view box, then
 * every unit square of the path in black, at `scale` pixels per module. Returns RGBA pixels.
 */
function rasterise(svg: string, scale = 4): { pixels: Uint8ClampedArray; width: number } {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  const root = doc.documentElement;
  const [, , w, h] = root.getAttribute("viewBox")!.split(" ").map(Number);
  expect(w).toBe(h);
  const rect = root.querySelector("rect")!;
  expect([rect.getAttribute("width"), rect.getAttribute("height"), rect.getAttribute("fill")]).toEqual([
    String(w),
    String(w),
    "#ffffff",
  ]);
  const paths = root.querySelectorAll("path");
  expect(paths.length).toBe(1);
  expect(paths[0]!.getAttribute("fill")).toBe("#000000");
  const d = paths[0]!.getAttribute("d")!;
  expect(d).toMatch(/^(M\d+,\d+h1v1h-1z)+$/);

  const width = w! * scale;
  const pixels = new Uint8ClampedArray(width * width * 4).fill(255);
  for (const [, x, y] of d.matchAll(/M(\d+),(\d+)/g)) {
    for (let dy = 0; dy < scale; dy++) {
      for (let dx = 0; dx < scale; dx++) {
        const i = ((Number(y) * scale + dy) * width + Number(x) * scale + dx) * 4;
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
      }
    }
  }
  return { pixels, width };
}

/** The reference encoder's symbol for the same bytes at a forced version and mask, level L. */
function reference(bytes: Uint8Array, version: number, mask: number) {
  return QRCode.create([{ data: bytes, mode: "byte" }], {
    version,
    errorCorrectionLevel: "L",
    maskPattern: mask as QRCode.QRCodeMaskPattern,
  }).modules;
}

function gridOf(modules: { size: number; get(r: number, c: number): number }): number[][] {
  return Array.from({ length: modules.size }, (_, r) => Array.from({ length: modules.size }, (_, c) => modules.get(r, c)));
}

// Texts at both ends of every version's capacity, the phone-alerts subscribe link, and letters
// that take two bytes each.
const SAMPLES: [string, string, number][] = [
  ["1 byte", "A", 1],
  ["17 bytes", textOf(17), 1],
  ["18 bytes", textOf(18), 2],
  ["32 bytes", textOf(32), 2],
  ["33 bytes", textOf(33), 3],
  ["53 bytes", textOf(53), 3],
  ["54 bytes", textOf(54), 4],
  ["78 bytes", textOf(78), 4],
  ["79 bytes", textOf(79), 5],
  ["106 bytes", textOf(106), 5],
  ["107 bytes", textOf(107), 6],
  ["134 bytes", textOf(134), 6],
  ["the subscribe link", NTFY_LINK, 3],
  ["67 two-byte letters", "ä".repeat(67), 6],
];

// One text of each version, and the subscribe link.
const FORCED = [
  ...[1, 2, 3, 4, 5, 6].map((v) => SAMPLES.find((s) => s[2] === v)!),
  SAMPLES.find((s) => s[1] === NTFY_LINK)!,
];

describe("encoding", () => {
  it.each(SAMPLES)("%s: smallest version that holds it, decoded back to the same bytes", (_, text, version) => {
    const m = buildQrMatrix(text);
    expect([m.version, m.size]).toEqual([version, 17 + 4 * version]);
    const { pixels, width } = rasterise(renderQrCodeSvg(text));
    const read = jsQR(pixels, width, width, { inversionAttempts: "dontInvert" });
    expect(read).not.toBeNull();
    expect(read!.version).toBe(version);
    expect(Uint8Array.from(read!.binaryData)).toEqual(utf8(text));
  });

  it.each(FORCED)("%s: equals the reference encoder for every mask, function modules included", (_, text, version) => {
    for (let mask = 0; mask < 8; mask++) {
      const ours = symbolForMask(text, mask);
      const ref = reference(utf8(text), version, mask);
      expect([ours.version, ours.mask, ours.size]).toEqual([version, mask, ref.size]);
      expect(ours.modules, `mask ${mask}`).toEqual(gridOf(ref));
      const refReserved = Array.from({ length: ref.size }, (_, r) =>
        Array.from({ length: ref.size }, (_, c) => Boolean(ref.isReserved(r, c))),
      );
      expect(ours.reserved, `mask ${mask}`).toEqual(refReserved);
    }
  });

  it("keeps the mask with the lowest penalty", () => {
    for (const [, text] of SAMPLES) {
      const chosen = buildQrMatrix(text);
      const scores = [0, 1, 2, 3, 4, 5, 6, 7].map((mask) => penaltyScore(symbolForMask(text, mask).modules));
      expect(chosen.mask).toBe(scores.indexOf(Math.min(...scores)));
      expect(chosen.modules).toEqual(symbolForMask(text, chosen.mask).modules);
    }
  });

  it("keeps the lower mask when two score the same", () => {
    // Masks 2 and 7 both score lowest for this text.
    const score = (mask: number) => penaltyScore(symbolForMask("limits-30", mask).modules);
    expect(score(2)).toBe(score(7));
    expect(buildQrMatrix("limits-30").mask).toBe(2);
  });
});

describe("limits", () => {
  it("holds 134 bytes and refuses 135, naming the byte count", () => {
    expect(QR_MAX_BYTES).toBe(134);
    expect(buildQrMatrix(textOf(134)).version).toBe(6);
    for (const build of [buildQrMatrix, renderQrCodeSvg]) {
      expect(() => build(textOf(135))).toThrow(new RangeError("QR code text is 135 bytes, the limit is 134"));
    }
  });

  it.each([
    ["68 two-byte letters", "ä".repeat(68), 136],
    ["45 three-byte letters", "語".repeat(45), 135],
    ["34 four-byte emoji", "😀".repeat(34), 136],
  ])("counts %s by their UTF-8 bytes", (_, text, bytes) => {
    expect(() => buildQrMatrix(text)).toThrow(`QR code text is ${bytes} bytes, the limit is 134`);
  });

  it.each([[""], [null], [undefined]])("refuses the empty text (%s)", (text) => {
    expect(() => buildQrMatrix(text)).toThrow(new RangeError("QR code text is empty"));
    expect(() => renderQrCodeSvg(text)).toThrow(new RangeError("QR code text is empty"));
  });
});

describe("penalty", () => {
  const grid = (n: number, dark: (r: number, c: number) => boolean) =>
    Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => (dark(r, c) ? 1 : 0)));
  const checker = (r: number, c: number) => (r + c) % 2 === 1;
  // A 10 by 10 checkerboard with light modules on the diagonal turned dark: no runs, blocks or
  // finder look-alikes, only the balance counts.
  const diagonal = (flips: number) => grid(10, (r, c) => checker(r, c) || (r === c && r < flips * 2 && r % 2 === 0));

  it.each([
    ["a checkerboard scores nothing", grid(6, checker), 0],
    // 10 runs of 5 (3 each), 16 blocks (3 each), no dark module (10 × 10).
    ["an all-light 5 by 5 scores runs, blocks and balance", grid(5, () => false), 30 + 48 + 100],
    // Runs of 6: 3 + 1 for each of the 12 lines; 25 blocks; all dark.
    ["an all-dark 6 by 6 scores longer runs", grid(6, () => true), 12 * 4 + 25 * 3 + 100],
    ["54 % dark costs nothing", diagonal(4), 0],
    ["55 % dark costs one step", diagonal(5), 10],
  ])("%s", (_, modules, want) => {
    expect(penaltyScore(modules)).toBe(want);
  });

  it.each([
    ["a look-alike", "10111010000", 40],
    ["a look-alike backwards", "00001011101", 40],
    ["a look-alike that only the quiet zone on the left would complete", "10111010101", 0],
    ["a look-alike that only the quiet zone on the right would complete", "10101011101", 0],
  ])("scores %s inside the symbol: %s gives %i", (_, first, want) => {
    // The first row over a checkerboard: no runs, blocks or imbalance, so only look-alikes count.
    const symbol = [[...first].map(Number), ...grid(11, checker).slice(1)];
    expect(penaltyScore(symbol)).toBe(want);
    const transposed = symbol.map((row, r) => row.map((_, c) => symbol[c]![r]!));
    expect(penaltyScore(transposed)).toBe(want);
  });

  it("agrees with the reference encoder's runs, blocks and look-alikes on real symbols", () => {
    for (const [, text, version] of FORCED) {
      for (let mask = 0; mask < 8; mask++) {
        const ref = reference(utf8(text), version, mask);
        const modules = gridOf(ref);
        const dark = modules.flat().filter((m) => m === 1).length;
        const balance = 10 * Math.floor(Math.abs((dark * 100) / (ref.size * ref.size) - 50) / 5);
        const refScore = refPenalty.getPenaltyN1(ref) + refPenalty.getPenaltyN2(ref) + refPenalty.getPenaltyN3(ref);
        expect(penaltyScore(modules) - balance, `mask ${mask}`).toBe(refScore);
      }
    }
  });
});

describe("drawing", () => {
  it("draws a version 2 code at 104 pixels on a 33-unit view box with the quiet zone", () => {
    const text = textOf(20);
    const svg = renderQrCodeSvg(text, 104);
    const root = new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
    expect(root.getAttribute("viewBox")).toBe("0 0 33 33");
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual(["104", "104"]);
    expect(root.getAttribute("shape-rendering")).toBe("crispEdges");
    expect(root.getAttribute("aria-label")).toBe("QR Code");
    expect(root.getAttribute("style")).toBe(
      "background:#ffffff;border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,0.22);display:block;",
    );
    // The top-left finder's corner is the first square, four modules in.
    expect(root.querySelector("path")!.getAttribute("d")!.startsWith("M4,4h1v1h-1zM5,4h1v1h-1z")).toBe(true);
    const dark = buildQrMatrix(text).modules.flat().filter((m) => m === 1).length;
    expect(svg.match(/h1v1h-1z/g)!.length).toBe(dark);
  });

  it("draws 176 pixels when no size is given", () => {
    const root = new DOMParser().parseFromString(renderQrCodeSvg(NTFY_LINK), "image/svg+xml").documentElement;
    expect([root.getAttribute("width"), root.getAttribute("height"), root.getAttribute("viewBox")]).toEqual([
      "176",
      "176",
      "0 0 37 37",
    ]);
  });
});
