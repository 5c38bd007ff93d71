"""How soon the panel opened at start shows its first card, and how long the page's main thread
is held at a time while the usage history loads, on the real program:

    scripts/with-desktop python3 bench/first_card_bench.py [LABEL=]TEST_APP [[LABEL=]TEST_APP ...]
        [--runs 5] [--points 400000] [--junk-mb 11] [--long-mb 256] [--cases none,points,junk]
        [--detail] [--shots DIR]

Each run starts tallymere_test_app (the test-hooks build) with the stand-in Claude Code tool
(one card) and one of these history files:
  - none: no history file;
  - points: --points points, ten cells at one point a minute ending now;
  - junk: the same points with --junk-mb of short junk lines spread among them (cut points,
    lines that are no JSON) and one line of --long-mb in their middle.
It opens the panel from its tray icon as soon as the page is there, as a user who opens it at
start, and the page's probe (bench/first_card_probe.js) reports:
  - first card: from the panel's first painted frame to the first frame with a card (0 when the
    card was there before the panel was painted);
  - longest stall: the longest stretch, from the panel's first paint until a second after the
    history has loaded, in which a 10 ms timer of the page could not run (its gap less 10 ms);
  - the history load: from the page's start to the end of its history load (the page's
    "history-load" measure);
  - the history shown: from the page's start to the first painted frame with what draws from
    the history (forecasts, sparklines): the first card's when it came after the load's end,
    else the first one after that end.
With several programs (e.g. before=build-a/tallymere_test_app after=build-b/...), their runs
take turns within each round. Each figure is the median of the runs, with the machine's load
average at the start and the end. Targets: first card within 0.5 s, no stall over 200 ms.
Nothing is asserted.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [BENCH, os.path.join(os.path.dirname(BENCH), "tests", "smoke")]
from history_bench import (last_points, program_labels, report_lines,  # noqa: E402
                           write_junk_history)
from smoke_support import (activate, claude_home, claude_only_path, data_dir,  # noqa: E402
                           main_tray_item, start, stop, write_settings)
from stand_ins import median  # noqa: E402

PROBE = os.path.join(BENCH, "first_card_probe.js")
DEADLINE_S = 240.0


def write_histories(cases, args, points, work):
    """The history file of each case, written once into `work`: {case: path, or None}."""
    files = {}
    for case in cases:
        if case == "none":
            files[case] = None
            continue
        files[case] = os.path.join(work, f"history-{case}.jsonl")
        if case == "points":
            with open(files[case], "w", encoding="utf-8") as f:
                f.write(points)
        else:
            write_junk_history(files[case], points, args.junk_mb, args.long_mb)
    return files


def shot(args, label, case, moment):
    """With --shots, a picture of the display: the panel as it is painted once opened, with its
    first card, and once its history has loaded."""
    if not args.shots:
        return
    os.makedirs(args.shots, exist_ok=True)
    name = f"{label}-{case}-{moment}-{time.monotonic_ns()}.png"
    subprocess.run(["import", "-window", "root", os.path.join(args.shots, name)], check=False)


def run_once(label, app_path, case, args, history, work):
    """One run with `history`: the path of a file to copy, or None for no history."""
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    home, _ = claude_home(os.path.join(work, "home-"), "Current session: 20% used\\n")
    write_settings('{"welcomed":true}\n', data_home)
    if history is not None:
        shutil.copyfile(history, os.path.join(data_dir(data_home), "history.jsonl"))
    report_path = os.path.join(work, f"report-{time.monotonic_ns()}.jsonl")
    env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=home,
               PATH=claude_only_path(home, "/usr/bin:/bin"),
               TALLYMERE_TEST_REPORT=report_path, TALLYMERE_TEST_SCRIPT=PROBE)
    bus = dbus.SessionBus()
    app, _ = start(app_path, env)
    try:
        deadline = time.monotonic() + DEADLINE_S
        activated = False
        ready = False
        painted = False
        carded = False
        result = None
        while time.monotonic() < deadline and app.poll() is None and result is None:
            for line in report_lines(report_path):
                m = line.get("message") or {}
                if not isinstance(m, dict):
                    continue
                ready = ready or m.get("probe_ready") is True
                if m.get("painted") is True and not painted:
                    painted = True
                    shot(args, label, case, "open")
                if m.get("card") is True and not carded:
                    carded = True
                    shot(args, label, case, "card")
                if "first_card" in m:
                    result = m["first_card"]
                    detail = {"stalls": m.get("stalls"), "marks": m.get("marks")}
                    shot(args, label, case, "loaded")
            if ready and not activated:
                item = main_tray_item(bus)
                if item is not None:
                    activate(item)
                    activated = True
            time.sleep(0.02)
        if result is None:
            raise RuntimeError(f"no figures came back ({case}; program "
                               f"{'ended' if app.poll() is not None else 'running'}, panel "
                               f"{'opened' if activated else 'not opened'})")
    finally:
        stop(app)
        shutil.rmtree(data_home, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    if args.detail:
        print(f"    painted {result['painted_ms']:.0f}, card {result['card_ms']:.0f}, loaded "
              f"{result['loaded_ms']:.0f}, shown {result['history_shown_ms']:.0f}, marks "
              f"{detail['marks']}; stalls over 50 ms (end, length): {detail['stalls']}")
    return {
        "first_card_ms": max(0.0, result["card_ms"] - result["painted_ms"]),
        "stall_ms": max(0.0, result["stall_shown_ms"]),
        "stall_all_ms": max(0.0, result["stall_ms"]),
        "load_ms": result["loaded_ms"],
        "shown_ms": result["history_shown_ms"],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("apps", nargs="+", help="[LABEL=]path of a tallymere_test_app")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--points", type=int, default=400000)
    parser.add_argument("--junk-mb", type=int, default=11)
    parser.add_argument("--long-mb", type=int, default=256)
    parser.add_argument("--cases", default="none,points,junk")
    parser.add_argument("--shots", help="a folder for pictures of the panel once opened, with "
                        "its first card and once its history has loaded")
    parser.add_argument("--detail", action="store_true",
                        help="also print each run's stalls over 50 ms and the history's marks")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    apps = program_labels(args.apps)
    cases = [c for c in args.cases.split(",") if c]
    points = last_points(int(time.time() * 1000), args.points)
    print(f"points: {points.count(chr(10))} lines, {len(points) / 1e6:.1f} MB; junk: "
          f"{args.junk_mb} MB of short lines and one line of {args.long_mb} MB")
    work = tempfile.mkdtemp(prefix="tallymere-first-card-")
    results = {(label, case): [] for label, _ in apps for case in cases}
    load_before = open("/proc/loadavg", encoding="ascii").read().split()[:3]
    try:
        histories = write_histories(cases, args, points, work)
        for _ in range(max(1, args.runs)):
            for case in cases:
                for label, path in apps:
                    r = run_once(label, path, case, args, histories[case], work)
                    results[(label, case)].append(r)
                    print(f"  {label:>8} {case:>6}: first card {r['first_card_ms']:.0f} ms, "
                          f"longest stall {r['stall_ms']:.0f} ms (before the panel too: "
                          f"{r['stall_all_ms']:.0f} ms), history load {r['load_ms']:.0f} ms, shown "
                          f"{r['shown_ms']:.0f} ms", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = open("/proc/loadavg", encoding="ascii").read().split()[:3]
    print(f"medians of {args.runs} runs each; load average {' '.join(load_before)} at the start, "
          f"{' '.join(load_after)} at the end")
    head = f"{'':8}{'':8}" + "".join(f"{h:>16}" for h in
                                     ("first card", "longest stall", "history load",
                                      "history shown"))
    print(head)
    for case in cases:
        for label, _ in apps:
            rs = results[(label, case)]
            row = [median([r[k] for r in rs])
                   for k in ("first_card_ms", "stall_ms", "load_ms", "shown_ms")]
            met = row[0] <= 500 and row[1] <= 200
            print(f"{case:8}{label:8}" + "".join(f"{v:>13.0f} ms" for v in row)
                  + ("   targets met" if met else "   MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
