"""Start-up cost of a long usage history, measured on the real program.

    scripts/with-desktop python3 bench/history_bench.py [[LABEL=]TEST_APP ...] [--days 90]
        [--settle 15] [--runs 5] [--junk] [--points 400000] [--junk-mb 11] [--long-mb 256]

Generates a history of 10 cells at one point a minute over the given days (plus half an hour
of minutes that have just fallen out at the head, as at any later start), then starts
tallymere_test_app (the test-hooks build) inside the desktop session, as many times as asked
with that history and as many with none, taking turns; with several programs (e.g.
before=build-a/tallymere_test_app after=build-b/...), their runs take turns within each
round. With --junk, each round also runs a history with junk lines (--points points, ten
cells at one point a minute ending now, with --junk-mb of short junk lines spread among them
and one line of --long-mb in their middle), which the page rewrites. Each run opens the panel
from its tray icon only once the page has loaded its history, so the history loads in a
hidden page, as at login, and waits for the panel's second painted frame. Per run it prints:
  - the native process's and the web process's peak resident memory from the start to the
    first painted panel (the kernel's high-water mark), and their resident memory after the
    settle time;
  - their CPU time up to the painted panel;
  - the page's own measure of its history load (the native side reads and prunes the file,
    the page decodes its compact answer), and its parts: the wait for the answer's first piece,
    the pieces coming through the bridge (decoded as they come), and the rest (the decoding's
    end and any rewrite);
  - whether the history file was rewritten.
Each figure is the median of the runs (the history load's every run is printed too), with the
machine's load average when the runs began and ended, side by side with the targets. Nothing is
asserted.
"""

import argparse
import json
import os
import random
import shutil
import sys
import tempfile
import time

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "smoke"))
import smoke_support  # noqa: E402
from smoke_support import (ROOT, activate, data_dir, main_tray_item, start, stop,  # noqa: E402
                           write_settings)
from stand_ins import cpu_ms, median, rss_mb, web_process  # noqa: E402

CELLS = ["c:5h", "c:w", "c:m:opus:w", "x:codex:300", "x:codex:10080", "a:Gemini Pro:5h",
         "a:Gemini Flash:5h", "g:5h", "g:w", "m:mo"]
DEADLINE_S = 120.0


def history_text(now_ms, days):
    """One compact line per cell per minute, oldest first, ending at the last whole minute."""
    last = now_ms - now_ms % 60000
    first = last - days * 86400000 - 30 * 60000
    parts = []
    for at in range(first + 60000, last + 1, 60000):
        minute = at // 60000
        for c, cell in enumerate(CELLS):
            left = 100 - (minute // 3 + 7 * c) % 101
            parts.append(f'{{"at":{at},"id":"{cell}","left":{left}}}\n')
    return "".join(parts)


def junk_lines(total_bytes, seed=7):
    """Short lines that are no points: points cut short, words, numbers, stray brackets."""
    rng = random.Random(seed)
    kinds = [
        lambda: '{"at":%d,"id":"c:5h","le' % rng.randrange(10**12, 2 * 10**12),
        lambda: "".join(rng.choice("abcdefghij klmnop#!?") for _ in range(rng.randrange(10, 60))),
        lambda: str(rng.randrange(10**9)),
        lambda: "{" * rng.randrange(1, 40),
        lambda: '{"x":%d}' % rng.randrange(1000),
    ]
    out, size = [], 0
    while size < total_bytes:
        line = rng.choice(kinds)()
        out.append(line)
        size += len(line) + 1
    return out


def last_points(now_ms, count):
    """The last `count` lines of a history of whole days long enough to hold them."""
    minutes = count // len(CELLS)
    lines = history_text(now_ms, minutes // 1440 + 1).splitlines(keepends=True)
    return "".join(lines[-minutes * len(CELLS):])


def write_junk_history(path, points, junk_mb, long_mb):
    """The points with junk_mb of junk lines spread among them and one line of long_mb MB in
    their middle (a point with a long member: no point the reader takes)."""
    good = points.splitlines(keepends=True)
    junk = junk_lines(junk_mb * 1_000_000)
    every = max(1, len(good) // max(1, len(junk)))
    with open(path, "w", encoding="utf-8") as f:
        for i, line in enumerate(good):
            f.write(line)
            if i == len(good) // 2:
                block = "y" * (1 << 20)
                f.write('{"at":1,"id":"c:5h","left":5,"x":"')
                for _ in range(long_mb):
                    f.write(block)
                f.write('"}\n')
            if i % every == 0 and i // every < len(junk):
                f.write(junk[i // every] + "\n")
        for line in junk[(len(good) - 1) // every + 1:]:
            f.write(line + "\n")


def seconds(ms):
    return None if ms is None else ms / 1000.0


def program_labels(specs):
    """(label, path) of each "[LABEL=]path": without a label, the name of the path's folder."""
    apps = []
    for a in specs:
        label, _, path = a.rpartition("=")
        apps.append((label or os.path.basename(os.path.dirname(path)) or path, path))
    return apps


def report_lines(path):
    """The report's lines, or none while a line is still being written: a measuring run does
    not stop at a half line, it reads again."""
    try:
        return smoke_support.report_lines(path)
    except json.JSONDecodeError:
        return []


def run_once(app_path, history, settle_s, work):
    """One run with `history`: the path of a file to copy, or None for no history."""
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    write_settings('{"welcomed":true}\n', data_home)
    hist_path = os.path.join(data_dir(data_home), "history.jsonl")
    before = None
    if history is not None:
        shutil.copyfile(history, hist_path)
        st = os.stat(hist_path)
        before = (st.st_ino, st.st_mtime_ns, st.st_size)
    report_path = os.path.join(work, f"report-{time.monotonic_ns()}.jsonl")
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=data_home, HOME=home, TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_SCRIPT=os.path.join(ROOT, "bench", "history_probe.js"),
               PATH="/usr/bin:/bin")
    bus = dbus.SessionBus()
    t0 = time.monotonic()
    app, _ = start(app_path, env)
    result = {}
    try:
        deadline = t0 + DEADLINE_S
        activated = False
        web = None
        painted = None
        load = None
        while time.monotonic() < deadline and app.poll() is None:
            web = web or web_process(app.pid)
            lines = report_lines(report_path)
            for line in lines:
                m = line.get("message") or {}
                if isinstance(m, dict) and "history_load_ms" in m:
                    load = m
                if isinstance(m, dict) and m.get("painted"):
                    painted = time.monotonic() - t0
            # The probe script runs once the page has loaded; the panel opens after that.
            if not activated and load is not None:
                item = main_tray_item(bus)
                if item is not None:
                    activate(item)
                    activated = True
            if painted is not None and load is not None:
                break
            time.sleep(0.02)
        if painted is None or load is None:
            raise RuntimeError("the panel was not painted or the history load not reported "
                               f"(program {'ended' if app.poll() is not None else 'running'}, "
                               f"tray icon {'activated' if activated else 'not found'}); "
                               f"report: {report_lines(report_path)}")
        result["painted_s"] = painted
        result["load_ms"] = load["history_load_ms"]
        first, last = load.get("first_piece_ms"), load.get("last_piece_ms")
        if first is not None and last is not None:
            result["first_piece_ms"] = first
            result["pieces_ms"] = last - first
            result["after_pieces_ms"] = load["history_load_ms"] - last
        result["native_peak"] = rss_mb(app.pid, "VmHWM")
        result["web_peak"] = rss_mb(web, "VmHWM") if web else None
        result["native_cpu"] = seconds(cpu_ms(app.pid))
        result["web_cpu"] = seconds(cpu_ms(web)) if web else None
        time.sleep(settle_s)
        result["native_settled"] = rss_mb(app.pid)
        result["web_settled"] = rss_mb(web) if web else None
        if before is not None:
            st = os.stat(hist_path)
            result["rewritten"] = (st.st_ino, st.st_mtime_ns, st.st_size) != before
    finally:
        stop(app)
        shutil.rmtree(data_home, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("apps", nargs="*", help="[LABEL=]path of a tallymere_test_app",
                        default=[os.path.join(ROOT, "build", "default", "tallymere_test_app")])
    parser.add_argument("--days", type=int, default=90)
    parser.add_argument("--settle", type=float, default=15.0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--junk", action="store_true",
                        help="also a history with junk lines and a long line, rewritten")
    parser.add_argument("--points", type=int, default=400000)
    parser.add_argument("--junk-mb", type=int, default=11)
    parser.add_argument("--long-mb", type=int, default=256)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    apps = program_labels(args.apps)
    work = tempfile.mkdtemp(prefix="tallymere-history-bench-")
    days = f"{args.days} days"
    try:
        now_ms = int(time.time() * 1000)
        text = history_text(now_ms, args.days)
        days_path = os.path.join(work, "days.jsonl")
        with open(days_path, "w", encoding="utf-8") as f:
            f.write(text)
        histories = [("empty", None), (days, days_path)]
        lines = text.count("\n")
        print(f"history: {len(CELLS)} cells, one point a minute, {args.days} days "
              f"+ 30 expired minutes: {lines} lines, {len(text) / 1e6:.1f} MB")
        if args.junk:
            junk = os.path.join(work, "junk.jsonl")
            write_junk_history(junk, last_points(now_ms, args.points), args.junk_mb, args.long_mb)
            histories.append(("junk", junk))
            print(f"junk: {args.points} points, {args.junk_mb} MB of short junk lines and one "
                  f"line of {args.long_mb} MB: {os.path.getsize(junk) / 1e6:.1f} MB")
        load_before = os.getloadavg()
        results = {(label, kind): [] for label, _ in apps for kind, _ in histories}
        for _ in range(max(1, args.runs)):
            for kind, history in histories:
                for label, path in apps:
                    results[(label, kind)].append(run_once(path, history, args.settle, work))
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def median_of(runs):
        out = {}
        for key in {k: None for r in runs for k in r}:
            values = sorted(r[key] for r in runs if r.get(key) is not None)
            if key == "rewritten":
                out[key] = any(r.get(key) for r in runs)
            else:
                out[key] = median(values)
        return out

    print(f"medians of {max(1, args.runs)} runs each; load average "
          f"{' '.join(f'{v:.2f}' for v in load_before)} at the start, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} at the end")

    def mb(v):
        return "-" if v is None else f"{v:.0f} MB"

    def ms(v):
        return "-" if v is None else f"{v:.0f} ms"

    def sec(v):
        return "-" if v is None else f"{v:.2f} s"

    rows = [
        ("native peak to first paint", "native_peak", mb),
        (f"native after {args.settle:.0f} s", "native_settled", mb),
        ("web process peak to first paint", "web_peak", mb),
        (f"web process after {args.settle:.0f} s", "web_settled", mb),
        ("native CPU to first paint", "native_cpu", sec),
        ("web process CPU to first paint", "web_cpu", sec),
        ("start to first painted panel", "painted_s", sec),
        ("page's history load", "load_ms", ms),
        ("  wait for the first piece", "first_piece_ms", ms),
        ("  pieces through the bridge", "pieces_ms", ms),
        ("  decoding's end and rewrite", "after_pieces_ms", ms),
    ]

    def check(what, ok):
        print(f"  {'met   ' if ok else 'MISSED'} {what}")

    for label, _ in apps:
        runs = {kind: results[(label, kind)] for kind, _ in histories}
        med = {kind: median_of(rs) for kind, rs in runs.items()}
        print(f"{label}: history load of each run: " + "; ".join(
            f"{kind} " + ", ".join(f"{r['load_ms']:.0f}" for r in rs) + " ms"
            for kind, rs in runs.items()))
        print(f"{'':34}" + "".join(f"{kind:>12}" for kind, _ in histories))
        for name, key, fmt in rows:
            print(f"{name:34}" + "".join(f"{fmt(med[kind].get(key)):>12}" for kind, _ in histories))
        empty, full = med["empty"], med[days]
        print("targets:")
        check(f"native peak within 100 MB of empty "
              f"(+{full['native_peak'] - empty['native_peak']:.0f} MB)",
              full["native_peak"] - empty["native_peak"] <= 100)
        check(f"native settled within 10 MB of empty "
              f"(+{full['native_settled'] - empty['native_settled']:.0f} MB)",
              full["native_settled"] - empty["native_settled"] <= 10)
        check(f"web process peak under 400 MB ({full['web_peak']:.0f} MB)", full["web_peak"] < 400)
        check(f"web process settled under 250 MB ({full['web_settled']:.0f} MB)",
              full["web_settled"] < 250)
        check(f"history load under 600 ms ({full['load_ms']:.0f} ms)", full["load_ms"] < 600)
        check("no rewrite when only the oldest lines expired (in any run)",
              full.get("rewritten") is False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
