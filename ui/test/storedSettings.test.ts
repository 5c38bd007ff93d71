import { describe, expect, it } from "vitest";
import { changesApply, changesOf, orderChanges } from "../src/storedSettings";

type Obj = Record<string, unknown>;

describe("a change made again over what the file holds", () => {
  it.each<{ what: string; before: Obj; after: Obj; held: Obj; want: Obj }>([
    {
      what: "an entry added to a set joins the stored ones",
      before: { hidden: [] },
      after: { hidden: ["c:main"] },
      held: { hidden: ["x:codex", "c:main", "a:G"] },
      want: { hidden: ["x:codex", "c:main", "a:G"] },
    },
    {
      what: "an entry taken out leaves the stored rest",
      before: { alerts: [90, 95] },
      after: { alerts: [90] },
      held: { alerts: [50, 95] },
      want: { alerts: [50] },
    },
    {
      what: "a list the file lacks, or holds as no list, starts empty",
      before: {},
      after: { used: ["c"] },
      held: { used: "c" },
      want: { used: ["c"] },
    },
    {
      what: "an order list written whole, as the page shows it, is not the user's order",
      before: { cardOrder: ["a", "x"] },
      after: { cardOrder: ["x", "c", "a"], stripOrder: ["c:main"] },
      held: { cardOrder: ["a", "c", "g"], stripOrder: ["x:codex", "c:main"] },
      want: { cardOrder: ["a", "c", "g"], stripOrder: ["x:codex", "c:main"] },
    },
    {
      what: "a moved entry in a set list is an order too",
      before: { bar: ["a", "b"] },
      after: { bar: ["b", "a"] },
      held: { bar: ["a", "z", "b"] },
      want: { bar: ["b", "a", "z"] },
    },
    {
      what: "a map's member, and a list in a map, change alone",
      before: { providers: {}, autoStart: { on: false, targets: [] } },
      after: { providers: { grok: "hide" }, autoStart: { on: true, targets: ["codex"] } },
      held: { providers: { kiro: "hide" }, autoStart: { time: "08:00", targets: ["claudeCode"] } },
      want: { providers: { kiro: "hide", grok: "hide" }, autoStart: { time: "08:00", targets: ["claudeCode", "codex"], on: true } },
    },
    {
      what: "a value set or dropped takes the place of the stored one",
      before: { theme: "dark", hideTray: true },
      after: { theme: "light" },
      held: { theme: "auto", hideTray: false, lang: "de" },
      want: { theme: "light", lang: "de" },
    },
    {
      what: "nothing changed leaves the file's settings as they are",
      before: { hidden: ["a"], theme: "dark" },
      after: { theme: "dark", hidden: ["a"] },
      held: { hidden: ["b"], theme: "light" },
      want: { hidden: ["b"], theme: "light" },
    },
  ])("$what", ({ before, after, held, want }) => {
    changesApply(held, changesOf(before, after));
    expect(held).toEqual(want);
  });
});

/** The page's order after each move, from the one before it; `moved`: the entry the user moved. */
type Step = { now: string[]; moved?: string };

describe("moves made on the defaults, made again within the stored order", () => {
  const page = ["a", "x", "c", "g", "kiro"];
  it.each<{ what: string; steps: Step[]; held: unknown; want: unknown[] }>([
    {
      what: "up one: just above the entry it passed",
      steps: [{ now: ["a", "x", "c", "kiro", "g"], moved: "kiro" }],
      held: ["g", "kiro", "x", "c", "a"],
      want: ["kiro", "g", "x", "c", "a"],
    },
    {
      what: "up past an entry it already stands above: the stored order stays",
      steps: [{ now: ["a", "x", "c", "kiro", "g"], moved: "kiro" }],
      held: ["kiro", "x", "c", "a", "g"],
      want: ["kiro", "x", "c", "a", "g"],
    },
    {
      what: "down one: just below the entry it passed",
      steps: [{ now: ["a", "c", "x", "g", "kiro"], moved: "x" }],
      held: ["x", "g", "kiro", "c", "a"],
      want: ["g", "kiro", "c", "x", "a"],
    },
    {
      what: "the same swap made by the other entry moves that one",
      steps: [{ now: ["a", "c", "x", "g", "kiro"], moved: "c" }],
      held: ["x", "g", "kiro", "c", "a"],
      want: ["c", "x", "g", "kiro", "a"],
    },
    {
      what: "to the top: first",
      steps: [{ now: ["c", "a", "x", "g", "kiro"], moved: "c" }],
      held: ["x", "a", "c", "g", "kiro"],
      want: ["c", "x", "a", "g", "kiro"],
    },
    {
      what: "to the bottom: last",
      steps: [{ now: ["x", "c", "g", "kiro", "a"], moved: "a" }],
      held: ["x", "a", "g", "kiro", "c"],
      want: ["x", "g", "kiro", "c", "a"],
    },
    {
      what: "past an entry the stored order does not name: the page's others follow the stored ones",
      steps: [{ now: ["a", "x", "c", "kiro", "g"], moved: "kiro" }],
      held: ["x", "c"],
      want: ["x", "c", "a", "kiro", "g"],
    },
    {
      what: "an entry the stored order does not name",
      steps: [{ now: ["a", "x", "c", "kiro", "g"], moved: "kiro" }],
      held: ["g", "x", "c", "a"],
      want: ["kiro", "g", "x", "c", "a"],
    },
    {
      what: "no stored order: the page's",
      steps: [{ now: ["a", "x", "c", "kiro", "g"], moved: "kiro" }],
      held: "kiro",
      want: ["a", "x", "c", "kiro", "g"],
    },
    {
      what: "several moves, each over the one before",
      steps: [
        { now: ["a", "x", "c", "kiro", "g"], moved: "kiro" },
        { now: ["a", "x", "kiro", "c", "g"], moved: "kiro" },
        { now: ["x", "kiro", "c", "g", "a"], moved: "a" },
        { now: ["x", "c", "kiro", "g", "a"], moved: "c" },
      ],
      held: ["g", "kiro", "x", "c", "a"],
      want: ["c", "kiro", "g", "x", "a"],
    },
    {
      what: "an order given whole: the entry moved found from the two",
      steps: [{ now: ["a", "g", "x", "c", "kiro"] }],
      held: ["x", "c", "g", "a", "kiro"],
      want: ["g", "x", "c", "a", "kiro"],
    },
  ])("$what", ({ steps, held, want }) => {
    const stored: Record<string, unknown> = { cardOrder: held };
    let shown = page;
    for (const { now, moved } of steps) {
      changesApply(stored, orderChanges("cardOrder", shown, now, moved));
      shown = now;
    }
    expect(stored.cardOrder).toEqual(want);
  });

  it("the meter's order goes the same way, entries it no longer shows left out", () => {
    const stored: Record<string, unknown> = { stripOrder: ["a:G", "k:main", "x:codex", "c:main"] };
    const ops = orderChanges("stripOrder", ["a:G", "c:main", "x:codex", "gone"], ["x:codex", "a:G", "new", "c:main"]);
    changesApply(stored, ops);
    expect(stored.stripOrder).toEqual(["x:codex", "a:G", "k:main", "c:main"]);
    changesApply(stored, orderChanges("stripOrder", ["x:codex", "a:G", "c:main"], ["a:G", "c:main", "x:codex"]));
    expect(stored.stripOrder).toEqual(["a:G", "k:main", "c:main", "x:codex"]);
  });
});
