// Recorded answers shared with the native reading tests (tests/fixtures/answers/<source>/):
// a snapshot holding an answer must give exactly the cells the file lists, in that order: a
// live cell by id and percent left (the same window the native reading of that answer holds),
// a pending one (its reset time has passed; the native reading has dropped it) by id alone.
// History points, alerts and reminders key on these ids, so no two cells of a snapshot share
// one. Sources that the page reads from their cards carry the card's reading in the file (the
// native tests check it is what the card writer sends).
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { allGroups } from "../src/groups";
import { sourceOf } from "../src/providers/registry";
import { cards } from "./fixtures/snapshots";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../../tests/fixtures/answers");

interface RecordedAnswer {
  name: string;
  source: string;
  now: number;
  answer: unknown;
  cells: ({ id: string; left: number } | { id: string; pending: true })[];
  reading?: unknown;
}

function recordedAnswers(): RecordedAnswer[] {
  const out: RecordedAnswer[] = [];
  const folders = readdirSync(ROOT, { withFileTypes: true }).filter((d) => d.isDirectory());
  for (const folder of folders.map((d) => d.name).sort()) {
    const files = readdirSync(join(ROOT, folder)).filter((f) => f.endsWith(".json"));
    for (const file of files.sort()) {
      const doc = JSON.parse(readFileSync(join(ROOT, folder, file), "utf8"));
      out.push({ name: `${folder}/${file}`, source: folder, ...doc });
    }
  }
  return out;
}

/** A snapshot as the native side sends it, with the answer where the page reads it. */
function snapshotOf(a: RecordedAnswer): Record<string, unknown> {
  const src = sourceOf(a.source);
  if (!src || src.name !== a.source) throw new Error(`${a.name}: the folder names no source`);
  if (src.legacy) return { at: a.now, [src.legacy.data]: a.answer, providers: cards() };
  if (a.reading === undefined) throw new Error(`${a.name}: a card source needs the card's reading`);
  return { at: a.now, providers: cards({ [src.id]: { state: "ok", detected: true, reading: a.reading } }) };
}

const answers = recordedAnswers();

describe("recorded answers", () => {
  it("are there to read", () => {
    expect(answers.map((a) => a.source)).toEqual(
      expect.arrayContaining(["claude", "codex", "antigravity", "grok"]),
    );
  });

  it.each(answers.map((a) => [a.name, a] as const))("%s gives the recorded cells", (_, a) => {
    const groups = allGroups(snapshotOf(a), { settings: {}, now: a.now });
    const cells = groups
      .flatMap((g) => g.cells)
      .map((c) => (c.pending ? { id: c.id, pending: true } : { id: c.id, left: c.left }));
    expect(cells).toEqual(a.cells);
    expect(new Set(cells.map((c) => c.id)).size).toBe(cells.length);
    expect(new Set(groups.map((g) => g.id)).size).toBe(groups.length);
  });
});
