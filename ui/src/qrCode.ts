// QR codes for the phone-alerts block: the links and channel names a phone should open without
// typing. Byte mode, error-correction level L, symbol versions 1 to 6 and all eight data masks,
// drawn as SVG markup. Longer texts than version 6 holds are refused, never cut.

/** The most bytes a code holds here (version 6 at level L). */
export const QR_MAX_BYTES = 134;

/** One symbol version at level L. */
export interface QrVersion {
  readonly version: number;
  /** Data codewords of each error-correction block, in order. */
  readonly blocks: readonly number[];
  /** Error-correction codewords per block. */
  readonly ecPerBlock: number;
  /** Row and column of the alignment pattern's centre (the same number); null for version 1. */
  readonly align: number | null;
}

export const VERSIONS: readonly QrVersion[] = [
  { version: 1, blocks: [19], ecPerBlock: 7, align: null },
  { version: 2, blocks: [34], ecPerBlock: 10, align: 18 },
  { version: 3, blocks: [55], ecPerBlock: 15, align: 22 },
  { version: 4, blocks: [80], ecPerBlock: 20, align: 26 },
  { version: 5, blocks: [108], ecPerBlock: 26, align: 30 },
  { version: 6, blocks: [68, 68], ecPerBlock: 18, align: 34 },
];

/** The symbol: version, chosen mask, side in modules, dark (1) and light (0) modules, and
 * which modules belong to the function patterns. */
export interface QrMatrix {
  version: number;
  mask: number;
  size: number;
  modules: number[][];
  reserved: boolean[][];
}

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1. The exponent table holds two periods, so the sum of
// two logarithms indexes it without reduction.
export const GF_EXP = new Uint8Array(512);
export const GF_LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    GF_EXP[i] = x;
    GF_LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 285;
  }
  for (let i = 255; i < 512; i++) GF_EXP[i] = GF_EXP[i - 255]!;
}

export function gfMul(a: number, b: number): number {
  if (a === 0 || b === 0) return 0;
  return GF_EXP[GF_LOG[a]! + GF_LOG[b]!]!;
}

/** The generator (x − α⁰)(x − α¹)…(x − αⁿ⁻¹), highest power first (its leading 1 included). */
function generator(n: number): number[] {
  let poly = [1];
  for (let i = 0; i < n; i++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j]! ^= poly[j]!;
      next[j + 1]! ^= gfMul(poly[j]!, GF_EXP[i]!);
    }
    poly = next;
  }
  return poly;
}

/** The n error-correction codewords of a block: the remainder of data·xⁿ by the generator. */
export function rsCompute(data: ArrayLike<number>, n: number): number[] {
  const gen = generator(n);
  const rem = new Array<number>(n).fill(0);
  for (let k = 0; k < data.length; k++) {
    const factor = data[k]! ^ rem[0]!;
    rem.shift();
    rem.push(0);
    for (let i = 0; i < n; i++) rem[i]! ^= gfMul(gen[i + 1]!, factor);
  }
  return rem;
}

function textBytes(text: string | null | undefined): Uint8Array {
  const bytes = new TextEncoder().encode(text ?? "");
  if (bytes.length === 0) throw new RangeError("QR code text is empty");
  return bytes;
}

function dataCodewords(v: QrVersion): number {
  return v.blocks.reduce((a, b) => a + b, 0);
}

function versionFor(byteCount: number): QrVersion {
  // Two codewords go to the mode indicator and the 8-bit byte count.
  const v = VERSIONS.find((row) => dataCodewords(row) - 2 >= byteCount);
  if (!v) throw new RangeError(`QR code text is ${byteCount} bytes, the limit is ${QR_MAX_BYTES}`);
  return v;
}

/** The bytes as the interleaved sequence of data and error-correction codewords of a version. */
export function encodeCodewords(bytes: Uint8Array, v: QrVersion): number[] {
  const capacity = dataCodewords(v) * 8;
  const bits: number[] = [];
  const put = (value: number, width: number) => {
    for (let i = width - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, 8);
  for (const b of bytes) put(b, 8);
  if (bits.length > capacity) throw new RangeError(`QR code text is ${bytes.length} bytes, the limit is ${QR_MAX_BYTES}`);
  put(0, Math.min(4, capacity - bits.length));
  put(0, (8 - (bits.length % 8)) % 8);
  const data: number[] = [];
  for (let i = 0; i < bits.length; i += 8) data.push(bits.slice(i, i + 8).reduce((a, b) => (a << 1) | b, 0));
  for (let pad = 0; data.length < capacity / 8; pad ^= 1) data.push(pad === 0 ? 236 : 17);

  const blocks: number[][] = [];
  let at = 0;
  for (const count of v.blocks) {
    blocks.push(data.slice(at, at + count));
    at += count;
  }
  const ecBlocks = blocks.map((b) => rsCompute(b, v.ecPerBlock));
  const out: number[] = [];
  const longest = Math.max(...v.blocks);
  for (let i = 0; i < longest; i++) for (const b of blocks) if (i < b.length) out.push(b[i]!);
  for (let i = 0; i < v.ecPerBlock; i++) for (const b of ecBlocks) out.push(b[i]!);
  return out;
}

/** Whether mask `mask` inverts the module at row i, column j. */
export function isMasked(mask: number, i: number, j: number): boolean {
  switch (mask) {
    case 0:
      return (i + j) % 2 === 0;
    case 1:
      return i % 2 === 0;
    case 2:
      return j % 3 === 0;
    case 3:
      return (i + j) % 3 === 0;
    case 4:
      return (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0;
    case 5:
      return ((i * j) % 2) + ((i * j) % 3) === 0;
    case 6:
      return (((i * j) % 2) + ((i * j) % 3)) % 2 === 0;
    case 7:
      return (((i + j) % 2) + ((i * j) % 3)) % 2 === 0;
    default:
      throw new RangeError(`no QR mask ${mask}`);
  }
}

/** The 15 format bits for level L and a mask: BCH(15,5) with generator 0x537, XOR 0x5412. */
export function formatBitsForMask(mask: number): number {
  const data = (0b01 << 3) | mask;
  let rem = data << 10;
  for (let i = 14; i >= 10; i--) if ((rem >>> i) & 1) rem ^= 0x537 << (i - 10);
  return ((data << 10) | rem) ^ 0x5412;
}

function grid<T>(n: number, value: T): T[][] {
  return Array.from({ length: n }, () => new Array<T>(n).fill(value));
}

/** Finder, alignment and timing patterns, the format areas and the dark module. */
function functionPatterns(v: QrVersion): { modules: number[][]; reserved: boolean[][] } {
  const n = 17 + 4 * v.version;
  const modules = grid(n, 0);
  const reserved = grid(n, false);
  const set = (r: number, c: number, dark: boolean) => {
    modules[r]![c] = dark ? 1 : 0;
    reserved[r]![c] = true;
  };
  for (const [r0, c0] of [
    [0, 0],
    [0, n - 7],
    [n - 7, 0],
  ] as const) {
    for (let dr = -1; dr <= 7; dr++) {
      for (let dc = -1; dc <= 7; dc++) {
        const r = r0 + dr;
        const c = c0 + dc;
        if (r < 0 || r >= n || c < 0 || c >= n) continue;
        const inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
        const ring = dr === 0 || dr === 6 || dc === 0 || dc === 6;
        const centre = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
        set(r, c, inside && (ring || centre));
      }
    }
  }
  if (v.align !== null) {
    for (let dr = -2; dr <= 2; dr++) {
      for (let dc = -2; dc <= 2; dc++) set(v.align + dr, v.align + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
    }
  }
  for (let i = 8; i <= n - 9; i++) {
    set(6, i, i % 2 === 0);
    set(i, 6, i % 2 === 0);
  }
  for (let i = 0; i < 9; i++) {
    reserved[8]![i] = true;
    reserved[i]![8] = true;
  }
  for (let i = 0; i < 8; i++) {
    reserved[8]![n - 1 - i] = true;
    reserved[n - 1 - i]![8] = true;
  }
  set(n - 8, 8, true);
  return { modules, reserved };
}

/** Where the format bits go, most significant first: both copies. */
function formatPlaces(n: number): [number, number][][] {
  const first: [number, number][] = [
    ...[0, 1, 2, 3, 4, 5, 7, 8].map((c): [number, number] => [8, c]),
    ...[7, 5, 4, 3, 2, 1, 0].map((r): [number, number] => [r, 8]),
  ];
  const second: [number, number][] = [];
  for (let r = n - 1; r >= n - 7; r--) second.push([r, 8]);
  for (let c = n - 8; c <= n - 1; c++) second.push([8, c]);
  return [first, second];
}

/** The finished symbol of the codewords with one mask. */
function drawSymbol(v: QrVersion, codewords: readonly number[], mask: number): QrMatrix {
  const { modules, reserved } = functionPatterns(v);
  const n = modules.length;
  const bits: number[] = [];
  for (const cw of codewords) for (let i = 7; i >= 0; i--) bits.push((cw >>> i) & 1);
  if (v.version >= 2) bits.push(0, 0, 0, 0, 0, 0, 0);

  let k = 0;
  let upward = true;
  for (let right = n - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < n; step++) {
      const row = upward ? n - 1 - step : step;
      for (const col of [right, right - 1]) {
        if (reserved[row]![col]) continue;
        let bit = bits[k++] ?? 0;
        if (isMasked(mask, row, col)) bit ^= 1;
        modules[row]![col] = bit;
      }
    }
    upward = !upward;
  }
  // The version tables and the patterns above fix the data area; a mismatch is a fault here.
  if (k !== bits.length) throw new Error(`QR version ${v.version}: ${bits.length} bits for ${k} modules`);

  const format = formatBitsForMask(mask);
  for (const places of formatPlaces(n)) {
    places.forEach(([r, c], i) => {
      modules[r]![c] = (format >>> (14 - i)) & 1;
    });
  }
  return { version: v.version, mask, size: n, modules, reserved };
}

const FINDER_LIKE = [
  [1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0],
  [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1],
];

/** The mask penalty of a finished grid (format bits included): runs, blocks, finder look-alikes
 * inside the symbol, and the balance of dark and light. */
export function penaltyScore(modules: readonly (readonly number[])[]): number {
  const n = modules.length;
  const at = (r: number, c: number) => modules[r]![c]!;
  let score = 0;
  for (let line = 0; line < n; line++) {
    for (const get of [(i: number) => at(line, i), (i: number) => at(i, line)]) {
      let run = 1;
      for (let i = 1; i <= n; i++) {
        if (i < n && get(i) === get(i - 1)) {
          run++;
          continue;
        }
        if (run >= 5) score += run - 2;
        run = 1;
      }
      for (let i = 0; i + 11 <= n; i++) {
        for (const pattern of FINDER_LIKE) if (pattern.every((p, k) => get(i + k) === p)) score += 40;
      }
    }
  }
  let dark = 0;
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) {
      dark += at(r, c);
      if (r + 1 < n && c + 1 < n) {
        const v = at(r, c);
        if (at(r, c + 1) === v && at(r + 1, c) === v && at(r + 1, c + 1) === v) score += 3;
      }
    }
  }
  const percent = (dark * 100) / (n * n);
  score += 10 * Math.floor(Math.abs(percent - 50) / 5);
  return score;
}

/** The symbol of a text with a given mask (what the mask choice weighs). */
export function symbolForMask(text: string | null | undefined, mask: number): QrMatrix {
  const bytes = textBytes(text);
  const v = versionFor(bytes.length);
  return drawSymbol(v, encodeCodewords(bytes, v), mask);
}

/** The symbol of a text: the smallest version that holds its UTF-8 bytes, with the mask of the
 * lowest penalty (the lower mask on a tie). Throws a RangeError for an empty or too long text. */
export function buildQrMatrix(text: string | null | undefined): QrMatrix {
  const bytes = textBytes(text);
  const v = versionFor(bytes.length);
  const codewords = encodeCodewords(bytes, v);
  let best: QrMatrix | null = null;
  let bestScore = Infinity;
  for (let mask = 0; mask < 8; mask++) {
    const symbol = drawSymbol(v, codewords, mask);
    const score = penaltyScore(symbol.modules);
    if (score < bestScore) {
      best = symbol;
      bestScore = score;
    }
  }
  return best!;
}

const SVG_STYLE =
  "background:#ffffff;border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,0.22);display:block;";

/** The code of a text as SVG markup, `size` pixels wide and high, with a quiet zone of four
 * modules. Throws a RangeError for an empty or too long text. */
export function renderQrCodeSvg(text: string | null | undefined, size = 176): string {
  const { size: n, modules } = buildQrMatrix(text);
  const side = n + 8;
  let d = "";
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) if (modules[r]![c]) d += `M${c + 4},${r + 4}h1v1h-1z`;
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${side} ${side}" width="${size}" height="${size}"` +
    ` shape-rendering="crispEdges" role="img" aria-label="QR Code" style="${SVG_STYLE}">` +
    `<rect width="${side}" height="${side}" fill="#ffffff"/><path fill="#000000" d="${d}"/></svg>`
  );
}
