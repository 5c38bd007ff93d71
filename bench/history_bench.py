"""Start-up cost of a long usage history, measured on the real program.

    scripts/with-desktop python3 bench/history_bench.py [TEST_APP] [--days 90] [--settle 15]
        [--runs 5]

Generates a history of 10 cells at one point a minute over the given days (plus half an hour
of minutes that have just fallen out at the head, as at any later start), then starts
tallymere_test_app (the test-hooks build) inside the desktop session, as many times as asked
with that history and as many with none, taking turns. Each run opens the panel from its tray icon as soon as the page
has loaded its history and waits for the panel's second painted frame. Per run it prints:
  - the native process's and the web process's peak resident memory from the start to the
    first painted panel (the kernel's high-water mark), and their resident memory after the
    settle time;
  - their CPU time up to the painted panel;
  - the page's own measure of its history load (read, parse, prune), and its parts: the wait
    for the file's first piece, the pieces coming through the bridge (each parsed as it
    comes), and the rest (the parse's end and any rewrite);
  - whether the history file was rewritten.
Each figure is the median of the runs (the history load's every run is printed too), with the
machine's load average when the runs began and ended, side by side with the targets. Nothing is
asserted.
"""

import argparse
import json
import os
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


def seconds(ms):
    return None if ms is None else ms / 1000.0


def report_lines(path):
    """The report's lines, or none while a line is still being written: a measuring run does
    not stop at a half line, it reads again."""
    try:
        return smoke_support.report_lines(path)
    except json.JSONDecodeError:
        return []


def run_once(app_path, history, settle_s, work):
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    write_settings('{"welcomed":true}\n', data_home)
    hist_path = os.path.join(data_dir(data_home), "history.jsonl")
    before = None
    if history is not None:
        with open(hist_path, "w", encoding="utf-8") as f:
            f.write(history)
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
    parser.add_argument("app", nargs="?",
                        default=os.path.join(ROOT, "build", "default", "tallymere_test_app"))
    parser.add_argument("--days", type=int, default=90)
    parser.add_argument("--settle", type=float, default=15.0)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        print("run inside scripts/with-desktop", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tallymere-history-bench-")
    try:
        now_ms = int(time.time() * 1000)
        text = history_text(now_ms, args.days)
        lines = text.count("\n")
        print(f"history: {len(CELLS)} cells, one point a minute, {args.days} days "
              f"+ 30 expired minutes: {lines} lines, {len(text) / 1e6:.1f} MB")
        load_before = os.getloadavg()
        empties, fulls = [], []
        for _ in range(max(1, args.runs)):
            empties.append(run_once(args.app, None, args.settle, work))
            fulls.append(run_once(args.app, text, args.settle, work))
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def median_of(results):
        out = {}
        for key in {k: None for r in results for k in r}:
            values = sorted(r[key] for r in results if r.get(key) is not None)
            if key == "rewritten":
                out[key] = any(r.get(key) for r in results)
            else:
                out[key] = median(values)
        return out

    empty, full = median_of(empties), median_of(fulls)
    print(f"medians of {len(fulls)} runs each; load average "
          f"{' '.join(f'{v:.2f}' for v in load_before)} at the start, "
          f"{' '.join(f'{v:.2f}' for v in load_after)} at the end")
    print("history load of each run: "
          + ", ".join(f"{r['load_ms']:.0f}" for r in fulls) + " ms (empty: "
          + ", ".join(f"{r['load_ms']:.0f}" for r in empties) + " ms)")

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
        ("  parse's end and rewrite", "after_pieces_ms", ms),
    ]
    print(f"{'':34}{'empty':>12}{str(args.days) + ' days':>12}")
    for label, key, fmt in rows:
        print(f"{label:34}{fmt(empty.get(key)):>12}{fmt(full.get(key)):>12}")

    def check(what, ok):
        print(f"  {'met   ' if ok else 'MISSED'} {what}")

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
