// Builds the browser tests and runs them one after the other (or only those named on the
// command line); exits non-zero when a check fails.
import { build } from "esbuild";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
let failures = 0;
const all = ["panel", "accounts", "settings", "sources", "strip", "startviews", "heads"];
const named = process.argv.slice(2);
for (const name of named.length > 0 ? named.filter((n) => all.includes(n)) : all) {
  const out = join(here, "out", `${name}.e2e.mjs`);
  await build({
    entryPoints: [join(here, `${name}.e2e.ts`)],
    outfile: out,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    packages: "external",
    logLevel: "warning",
  });
  const { main } = await import(pathToFileURL(out).href);
  failures += await main();
}
process.exit(failures === 0 ? 0 : 1);
