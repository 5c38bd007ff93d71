// The page benchmarks: median time per render of the main view for a snapshot with all 14
// sources, in Node (groups and markup) and in Chromium and WebKitGTK (the same plus the page's
// layout); and decoding a 90-day usage history and adding a snapshot's points to it. WebKitGTK
// runs them inside the panel of the test-hooks build (bench/page_bench.py under
// scripts/with-desktop), started five times (TALLYMERE_BENCH_RUNS gives another count), and
// prints the medians of the runs; it is skipped when that build is not there
// (TALLYMERE_TEST_APP names another one). The machine's load average is printed with the
// figures. Prints numbers only; nothing is asserted about them.
import { build } from "esbuild";
import { copyFile, mkdir, mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, "out");
const ROUNDS = 300;
const HISTORY_ROUNDS = 5;
await mkdir(out, { recursive: true });
const common = { bundle: true, logLevel: "warning", entryPoints: [join(here, "render.ts")] };
await build({ ...common, outfile: join(out, "bench.mjs"), platform: "node", format: "esm" });
await build({ ...common, outfile: join(out, "bench.js"), platform: "browser", format: "iife", target: "es2022" });
await build({ ...common, entryPoints: [join(here, "..", "e2e", "server.ts")], outfile: join(out, "server.mjs"), platform: "node", format: "esm" });
await copyFile(join(here, "bench.html"), join(out, "index.html"));
await copyFile(join(here, "..", "app.css"), join(out, "app.css"));

const fmt = (ms) => `${ms.toFixed(3)} ms`;
const load = () => `load average ${loadavg().map((v) => v.toFixed(2)).join(" ")}`;
console.log(load());
await import(pathToFileURL(join(out, "bench.mjs")).href);
const node = globalThis.runBench(ROUNDS);
console.log(`main view, ${node.groups} groups of 14 sources, ${node.bytes} bytes of markup, median over ${ROUNDS} runs timed in batches of 10:`);
console.log(`  node     groups ${fmt(node.groupsMs)}  groups+markup ${fmt(node.markupMs)}`);

const { serve } = await import(pathToFileURL(join(out, "server.mjs")).href);
const { chromium } = await import("playwright-core");
const server = await serve(out);
const userDir = await mkdtemp(join(tmpdir(), "tallymere-bench-"));
const context = await chromium.launchPersistentContext(userDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  viewport: { width: 380, height: 800 },
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(server.url);
  const web = await page.evaluate((n) => globalThis.runBench(n), ROUNDS);
  console.log(`  chromium groups ${fmt(web.groupsMs)}  groups+markup ${fmt(web.markupMs)}  groups+markup+DOM+layout ${fmt(web.renderMs)} (of which innerHTML ${fmt(web.domMs)}, style ${fmt(web.styleMs)}, layout ${fmt(web.layoutMs)})`);
  const h = await page.evaluate((n) => globalThis.runHistoryBench(n), HISTORY_ROUNDS);
  console.log(`history, ${h.lines} points decoded from a ${(h.bytes / 1e6).toFixed(1)} MB answer, median of ${HISTORY_ROUNDS}:`);
  console.log(`  chromium decode ${fmt(h.loadMs)}  add one snapshot's ${h.appendPoints} points ${fmt(h.appendMs)}`);
  console.log(`  (${load()})`);
} finally {
  await context.close();
  await server.close();
  await rm(userDir, { recursive: true, force: true });
}

const root = join(here, "..", "..");
const testApp = process.env.TALLYMERE_TEST_APP ?? join(root, "build", "default", "tallymere_test_app");
if (existsSync(testApp)) {
  const run = spawnSync(
    join(root, "scripts", "with-desktop"),
    [
      "/usr/bin/python3",
      join(root, "bench", "page_bench.py"),
      testApp,
      join(out, "bench.js"),
      String(ROUNDS),
      process.env.TALLYMERE_BENCH_RUNS ?? "5",
    ],
    { stdio: ["ignore", "inherit", "pipe"], encoding: "utf8" },
  );
  if (run.status !== 0) console.log(`  webkitgtk failed: ${(run.stderr ?? "").trim().split("\n").slice(-3).join(" | ")}`);
} else {
  console.log(`  webkitgtk skipped: no test-hooks build at ${testApp}`);
}
