"""How long the program's main thread stops answering while the panel loads a usage history
that is slow to read, laid out otherwise or sparse, or read with the page's clock behind, and
how long the page stops when held points come back or its clock goes back, measured on the
real program.

    scripts/with-desktop python3 bench/history_stall_bench.py [[LABEL=]TEST_APP ...] [--runs 5]
        [--days 90] [--rate 20e6] [--cases real,slow,foreign,sparse,empty] [--deadline 120]
    ... --cases clock   (right, behind-6h, behind-400d, setback-2h)

Each run starts tallymere_test_app (the test-hooks build) with one history, the page hidden as at
login, and asks the program's tray icon for a property over D-Bus, one question after the other,
from the moment the icon is there until the page has loaded its history: the tray answers on the
main thread, so the longest wait for an answer is the longest the main thread was held. With
several programs (e.g. before=build-a/tallymere_test_app after=build-b/...), their runs take
turns within each round. The histories:
  - real: ten cells at one point a minute over the given days (as bench/history_bench.py
    writes it), read from the page cache;
  - slow: the same file, every read of it taking as long as at --rate bytes a second (a shim,
    bench/slow_read_shim.c, put in front of the program with LD_PRELOAD), as on a slow network
    home folder;
  - foreign: the same points, each line with another tool's spacing and key order
    ({"left": 42, "id": "c:5h", "at": 1700000000000}), which the native side writes again;
  - sparse: three days of points, then a hole up to 100 GiB;
  - empty: no history, for the stalls of the start itself.
The clock's cases drive the page's clock, not the machine's: the history's points lie that far
ahead of the page's clock at the start (the page holds them aside), and once the page has loaded
and its panel is painted (opened from the tray icon) the probe sets the page's clock as a clock
set back or right again would be and gives the page a snapshot dated by it
(bench/history_probe.js), three seconds apart; the program's own passes are an hour apart, so
that none of them dates another snapshot meanwhile:
  - right: the clock right, then one snapshot at its time (an ordinary one, for comparison);
  - behind-6h, behind-400d: a start with the clock 6 hours or 400 days behind, then a snapshot
    with the clock right again (the held points come back);
  - setback-2h: the clock right, then a snapshot from a clock set back 2 hours mid-run (the
    points after it go aside), then one with the clock right again (they come back).
For these it also prints when the page had its history (from the page's start), the page's
longest stall after each snapshot of the probe, and the goals: a start behind within 1.3 times
the start with the clock right, no stall of the page over 200 ms, no wait of the tray over
200 ms (medians of the runs).
Per program and history it prints the median and the highest of the runs' longest stalls, the
page's own measure of the history load (from the start of its reading to its end, a rewrite
included), and the machine's load average when the runs began and ended. A load that has not
ended by the deadline counts as a stall of the whole wait. Nothing is asserted.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
from history_bench import CELLS, history_text, program_labels, report_lines  # noqa: E402
from smoke_support import (ROOT, activate, data_dir, main_tray_item, start, stop,  # noqa: E402
                           write_settings)
from stand_ins import median  # noqa: E402
from tray_pinger import Pinger  # noqa: E402

HOUR_MS = 3600 * 1000
DAY_MS = 24 * HOUR_MS
# Per clock case: how far the history lies ahead of the page's clock at the start, and the
# dates of the probe's snapshots from the page's clock.
CLOCK_CASES = {
    "right": (0, [0]),
    "behind-6h": (6 * HOUR_MS, [6 * HOUR_MS]),
    "behind-400d": (400 * DAY_MS, [400 * DAY_MS]),
    "setback-2h": (0, [-2 * HOUR_MS, 0]),
}
GOAL_MS = 200
GOAL_RATIO = 1.3


def foreign_text(now_ms, days):
    """The history of history_text with each line as another tool might write it."""
    out = []
    for line in history_text(now_ms, days).splitlines():
        at = line[len('{"at":'):line.index(',')]
        cell = line[line.index('"id":"') + 6:line.index('","left"')]
        left = line[line.index('"left":') + 7:-1]
        out.append(f'{{"left": {left}, "id": "{cell}", "at": {at}}}\n')
    return "".join(out)


def write_sparse(path, now_ms):
    with open(path, "w", encoding="utf-8") as f:
        f.write(history_text(now_ms, 3))
    os.truncate(path, 100 << 30)


def probe_script(work, shifts):
    """The history probe, with the page's clock to play when `shifts` is given."""
    if shifts is None:
        return os.path.join(BENCH, "history_probe.js")
    with open(os.path.join(BENCH, "history_probe.js"), encoding="utf-8") as f:
        probe = f.read()
    path = os.path.join(work, f"probe-{time.monotonic_ns()}.js")
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"window.__tallymereBenchClock = {json.dumps(shifts)};\n{probe}")
    return path


def run_once(app_path, kind, files, days, shim, rate, deadline_s, work):
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    write_settings('{"welcomed":true}\n', data_home)
    hist_path = os.path.join(data_dir(data_home), "history.jsonl")
    clock = CLOCK_CASES.get(kind)
    if kind == "sparse":
        write_sparse(hist_path, int(time.time() * 1000))
    elif clock is not None:
        # Written now: the page's clock is the machine's, and the points lie ahead of it.
        with open(hist_path, "w", encoding="utf-8") as f:
            f.write(history_text(int(time.time() * 1000) + clock[0], days))
    elif kind != "empty":
        shutil.copyfile(files["foreign" if kind == "foreign" else "days"], hist_path)
    report_path = os.path.join(work, f"report-{time.monotonic_ns()}.jsonl")
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, HOME=home, TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_SCRIPT=probe_script(work, clock and clock[1]), PATH="/usr/bin:/bin")
    if clock is not None:
        env["TALLYMERE_TEST_PASS_PERIOD_MS"] = str(HOUR_MS)
    if kind == "slow":
        env.update(LD_PRELOAD=shim, TALLYMERE_BENCH_READ_BPS=str(rate))
    pinger = Pinger()
    app, _ = start(app_path, env)
    pinger.start()
    t0 = time.monotonic()
    load = None
    loaded = None
    pieces = (None, None, None)
    stalls = None
    activated = False
    try:
        while time.monotonic() < t0 + deadline_s and app.poll() is None:
            for line in report_lines(report_path):
                m = line.get("message") or {}
                if isinstance(m, dict) and "history_load_ms" in m:
                    load, loaded = m["history_load_ms"], m["history_loaded_at_ms"]
                    pieces = (m.get("first_piece_ms"), m.get("last_piece_ms"), m.get("decoded_ms"))
                if isinstance(m, dict) and "clock_stalls_ms" in m:
                    stalls = m["clock_stalls_ms"]
            if load is not None and (clock is None or stalls is not None):
                break
            # The probe plays the clock once the panel is painted.
            if clock is not None and load is not None and not activated:
                item = main_tray_item(dbus.SessionBus())
                if item is not None:
                    activate(item)
                    activated = True
            time.sleep(0.02)
        if app.poll() is not None:
            raise RuntimeError(f"the program ended ({kind})")
        pinger.done.set()
        # A question still waiting for the main thread is a stall as long as the wait so far.
        over = load is None or (clock is not None and stalls is None)
        stalled = time.monotonic() - t0 if over else 0.0
    finally:
        stop(app)
        pinger.join(timeout=30)
        shutil.rmtree(data_home, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    return {"stall_ms": max(pinger.longest(), stalled) * 1000, "load_ms": load,
            "loaded_at_ms": loaded, "first_piece_ms": pieces[0], "last_piece_ms": pieces[1],
            "decoded_ms": pieces[2], "page_stalls_ms": stalls, "asked": pinger.count()}


def clock_summary(label, results, kinds):
    """The clock cases' figures and goals of one program."""
    def med(values):
        return median(sorted(values)) if values else None

    def ms(v):
        return "-" if v is None else f"{v:.0f} ms"

    def check(what, ok):
        print(f"    {'met   ' if ok else 'MISSED'} {what}")

    shown = {}
    print(f"  {'clock':12}{'history had':>13}{'load':>10}{'1st piece':>11}{'last piece':>12}"
          f"{'decoded':>10}   "
          "page's longest stall after each snapshot of the probe (median; each run)")
    for kind in kinds:
        rs = results[(label, kind)]
        shown[kind] = med([r["loaded_at_ms"] for r in rs if r["loaded_at_ms"] is not None])
        load = med([r["load_ms"] for r in rs if r["load_ms"] is not None])
        first = med([r["first_piece_ms"] for r in rs if r["first_piece_ms"] is not None])
        last = med([r["last_piece_ms"] for r in rs if r["last_piece_ms"] is not None])
        decoded = med([r["decoded_ms"] for r in rs if r["decoded_ms"] is not None])
        events = []
        for i in range(len(CLOCK_CASES[kind][1])):
            each = [r["page_stalls_ms"][i] for r in rs if r["page_stalls_ms"] is not None]
            events.append(f"{ms(med(each))} ({', '.join(f'{v:.0f}' for v in each)})")
        print(f"  {kind:12}{ms(shown[kind]):>13}{ms(load):>10}{ms(first):>11}{ms(last):>12}"
              f"{ms(decoded):>10}   " + "; ".join(events))
    print("  goals:")
    right = shown.get("right")
    for kind in kinds:
        if kind.startswith("behind") and right and shown[kind] is not None:
            check(f"{kind}: history had within {GOAL_RATIO}x of the clock right's "
                  f"({shown[kind] / right:.2f}x)", shown[kind] <= GOAL_RATIO * right)
    for kind in kinds:
        rs = results[(label, kind)]
        if kind != "right":
            worst = [max(r["page_stalls_ms"]) for r in rs if r["page_stalls_ms"] is not None]
            if len(worst) == len(rs):
                check(f"{kind}: the page's longest stall at most {GOAL_MS} ms "
                      f"({med(worst):.0f} ms)", med(worst) <= GOAL_MS)
            else:
                check(f"{kind}: the probe's snapshots all played (not by the deadline)", False)
        tray = med([r["stall_ms"] for r in rs])
        check(f"{kind}: the tray's longest wait at most {GOAL_MS} ms ({tray:.0f} ms)",
              tray <= GOAL_MS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("apps", nargs="*", help="[LABEL=]path of a tallymere_test_app",
                        default=[os.path.join(ROOT, "build", "default", "tallymere_test_app")])
    parser.add_argument("--days", type=int, default=90)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rate", type=float, default=20e6, help="bytes a second of the slow case")
    parser.add_argument("--cases", default="real,slow,foreign,sparse,empty",
                        help="the histories; \"clock\" stands for the clock's cases")
    parser.add_argument("--deadline", type=float, default=120.0)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    apps = program_labels(args.apps)
    kinds = []
    for k in args.cases.split(","):
        kinds += list(CLOCK_CASES) if k == "clock" else [k] if k else []
    work = tempfile.mkdtemp(prefix="tallymere-stall-bench-", dir="/var/tmp")
    try:
        shim = os.path.join(work, "slow_read.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                        os.path.join(BENCH, "slow_read_shim.c"), "-ldl"], check=True)
        now_ms = int(time.time() * 1000)
        files = {"days": os.path.join(work, "days.jsonl"),
                 "foreign": os.path.join(work, "foreign.jsonl")}
        with open(files["days"], "w", encoding="utf-8") as f:
            f.write(history_text(now_ms, args.days))
        with open(files["foreign"], "w", encoding="utf-8") as f:
            f.write(foreign_text(now_ms, args.days))
        print(f"history: {len(CELLS)} cells, one point a minute, {args.days} days: "
              f"{os.path.getsize(files['days']) / 1e6:.1f} MB, "
              f"{os.path.getsize(files['foreign']) / 1e6:.1f} MB laid out otherwise; "
              f"slow reads at {args.rate / 1e6:.0f} MB/s")
        load_before = os.getloadavg()
        results = {(label, kind): [] for label, _ in apps for kind in kinds}
        for _ in range(max(1, args.runs)):
            for kind in kinds:
                for label, path in apps:
                    results[(label, kind)].append(
                        run_once(path, kind, files, args.days, shim, args.rate, args.deadline,
                                 work))
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{max(1, args.runs)} runs each; load average "
          f"{' '.join(f'{v:.2f}' for v in load_before)} at the start, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} at the end")
    for label, _ in apps:
        print(f"{label}:")
        print(f"  {'history':10}{'stall median':>14}{'highest':>10}{'load median':>13}"
              f"   stalls of each run (ms)")
        for kind in kinds:
            rs = results[(label, kind)]
            stalls = [r["stall_ms"] for r in rs]
            loads = [r["load_ms"] for r in rs if r["load_ms"] is not None]
            load = f"{median(sorted(loads)):.0f} ms" if len(loads) == len(rs) else "not loaded"
            print(f"  {kind:10}{median(sorted(stalls)):>11.0f} ms{max(stalls):>7.0f} ms"
                  f"{load:>13}   " + ", ".join(f"{s:.0f}" for s in stalls))
        clock_kinds = [k for k in kinds if k in CLOCK_CASES]
        if clock_kinds:
            clock_summary(label, results, clock_kinds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
