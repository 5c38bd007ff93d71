// Runs the held-points benchmark (bench/held.ts) in Node: `node bench/held.mjs [ROUNDS]` (5
// rounds unless given). Prints the medians with the machine's load average before and after;
// nothing is asserted.
import { build } from "esbuild";
import { mkdir } from "node:fs/promises";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, "out");
const rounds = Number(process.argv[2] ?? 5);
await mkdir(out, { recursive: true });
await build({ bundle: true, logLevel: "warning", entryPoints: [join(here, "held.ts")], outfile: join(out, "held.mjs"), platform: "node", format: "esm" });
const load = () => `load average ${loadavg().map((v) => v.toFixed(2)).join(" ")}`;
const before = load();
await import(pathToFileURL(join(out, "held.mjs")).href);
const r = globalThis.runHeldBench(rounds);
const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`held points, ${r.points} points of 90 days, medians of ${rounds} rounds (${before} at the start, ${load()} at the end):`);
console.log(`  answer bytes: clock right ${r.bytes.right}, 6 h behind ${r.bytes.behind6h}, 400 days behind ${r.bytes.behind400d}`);
console.log(`  decode: clock right ${ms(r.decodeMs.right)}, 6 h behind ${ms(r.decodeMs.behind6h)}, 400 days behind ${ms(r.decodeMs.behind400d)}`);
console.log(`  decode, clock right, 1 % of the points out of order: ${ms(r.decodeMs.outOfOrder)} (${(r.decodeMs.outOfOrder / r.decodeMs.right).toFixed(2)} times in order)`);
console.log(`  the snapshot that finds the clock right again: after 6 h behind ${ms(r.rightAgainMs.behind6h)}, after 400 days behind ${ms(r.rightAgainMs.behind400d)}`);
console.log(`  snapshots of a clock left 30 days behind: longest ${ms(r.behind30dMs.longest)}, median ${ms(r.behind30dMs.median)}`);
console.log(`  a clock set back 2 h mid-run ${ms(r.setBackMs.back)}, right again ${ms(r.setBackMs.right)}`);
console.log(`  every point there in time order at the end: ${r.whole ? "yes" : "NO"}`);
