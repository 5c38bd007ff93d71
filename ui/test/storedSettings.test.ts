import { describe, expect, it } from "vitest";
import { changesApply, changesOf } from "../src/storedSettings";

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
      what: "a new order puts its entries first, then the stored ones it does not name",
      before: {},
      after: { cardOrder: ["x", "c"] },
      held: { cardOrder: ["a", "c", "g"] },
      want: { cardOrder: ["x", "c", "a", "g"] },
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
