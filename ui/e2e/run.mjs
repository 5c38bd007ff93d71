// Builds the browser test and runs it; exits non-zero when a check fails.
import { build } from "esbuild";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, "out", "panel.e2e.mjs");
await build({
  entryPoints: [join(here, "panel.e2e.ts")],
  outfile: out,
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  logLevel: "warning",
});
const { main } = await import(pathToFileURL(out).href);
const failures = await main();
process.exit(failures === 0 ? 0 : 1);
