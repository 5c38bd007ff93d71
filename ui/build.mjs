// Builds the five page files into dist/: index.html, main.js, app.css, strip.html, strip.js.
import { build } from "esbuild";
import { copyFile, mkdir, rm } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = dirname(fileURLToPath(import.meta.url));
const out = join(root, "dist");

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });
await build({
  entryPoints: { main: join(root, "src/main.ts"), strip: join(root, "src/strip.ts") },
  outdir: out,
  bundle: true,
  format: "iife",
  target: ["es2022"],
  minify: true,
  legalComments: "none",
  logLevel: "warning",
});
for (const f of ["index.html", "app.css", "strip.html"]) await copyFile(join(root, f), join(out, f));
