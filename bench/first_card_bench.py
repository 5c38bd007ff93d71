"""How soon the panel opened at start shows its first card, and how long the page's main thread
is held at a time while the usage history loads, on the real program:

    scripts/with-desktop python3 bench/first_card_bench.py [LABEL=]TEST_APP [[LABEL=]TEST_APP ...]
        [--runs 5] [--points 400000] [--junk-mb 11] [--long-mb 256] [--cases none,points,junk]
        [--detail] [--shots DIR] [--clicks]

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
  - slowest click (with --clicks): from the panel's first paint on, the bench presses and
    releases the pointer's button every 100 ms in the middle of the panel, until the probe
    reports; the longest time from a press sent to the X server to its arrival in the page's
    handler (the probe's, which keeps the clicks from acting on the page);
  - longest stall: the longest stretch, from the panel's first paint until a second after the
    history has loaded, in which a 10 ms timer of the page could not run (its gap less 10 ms);
  - the history load: from the page's start to the end of its history load (the page's
    "history-load" measure);
  - the history shown: from the page's start to the first painted frame with what draws from
    the history (forecasts, sparklines): the first card's when it came after the load's end,
    else the first one after that end.
With several programs (e.g. before=build-a/tallymere_test_app after=build-b/...), their runs
take turns within each round. Each figure is the median of the runs, with the machine's load
average at the start and the end. Targets: first card within 0.5 s, no stall over 200 ms, and
with --clicks every click answered within 200 ms. Nothing is asserted.
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import dbus

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [BENCH, os.path.join(os.path.dirname(BENCH), "tests", "smoke")]
from history_bench import (last_points, program_labels, report_lines,  # noqa: E402
                           write_junk_history)
from smoke_support import (activate, claude_home, claude_only_path, data_dir,  # noqa: E402
                           main_tray_item, shown_windows, start, stop, write_settings,
                           x_window_geometry)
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


CLICK_EVERY_S = 0.1


def panel_window(app):
    """The id of the program's largest window on the screen (the panel: the others are parked
    off it), or None."""
    shown = [(g, w) for w in shown_windows(app.pid) for g in [x_window_geometry(w)]
             if g is not None and g["x"] >= 0 and g["y"] >= 0]
    return int(max(shown, key=lambda s: s[0]["w"] * s[0]["h"])[1]) if shown else None


class Clicker:
    """Presses and releases the pointer's first button every CLICK_EVERY_S in the middle of the
    panel (its height follows the page), through the X server's test extension, noting the
    wall time each press is sent, until stopped. The panel's place is asked of the X server
    before each click, and the time taken once it is known."""

    def __init__(self, app):
        x11 = ctypes.CDLL("libX11.so.6")
        self.x11 = x11
        self.xtst = ctypes.CDLL("libXtst.so.6")
        ptr, win, intp, uintp = ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int), \
            ctypes.POINTER(ctypes.c_uint)
        x11.XOpenDisplay.restype = ptr
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFlush.argtypes = [ptr]
        x11.XCloseDisplay.argtypes = [ptr]
        x11.XDefaultRootWindow.restype = win
        x11.XDefaultRootWindow.argtypes = [ptr]
        x11.XGetGeometry.argtypes = [ptr, win, ctypes.POINTER(win), intp, intp, uintp, uintp,
                                     uintp, uintp]
        x11.XTranslateCoordinates.argtypes = [ptr, win, win, ctypes.c_int, ctypes.c_int, intp,
                                              intp, ctypes.POINTER(win)]
        self.xtst.XTestFakeMotionEvent.argtypes = [ptr, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ptr, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        # An error (the panel gone meanwhile) leaves the click's figures as they are instead of
        # ending the bench, as Xlib's own handler would.
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ptr, ptr)(lambda _d, _e: 0)
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(self.on_error, ctypes.c_void_p))
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display for the clicks")
        self.root = x11.XDefaultRootWindow(self.display)
        # Where the pointer was, to put it back at the end: a panel of the next run shown under
        # it would see the pointer there from its start, unlike this run's.
        x11.XQueryPointer.argtypes = [ptr, win, ctypes.POINTER(win), ctypes.POINTER(win), intp,
                                      intp, intp, intp, uintp]
        ignored, at = (ctypes.c_ulong(), ctypes.c_ulong()), (ctypes.c_int(), ctypes.c_int())
        rest = (ctypes.c_int(), ctypes.c_int(), ctypes.c_uint())
        x11.XQueryPointer(self.display, self.root, *map(ctypes.byref, ignored),
                          *map(ctypes.byref, at), *map(ctypes.byref, rest))
        self.pointer = (at[0].value, at[1].value)
        self.window = panel_window(app)
        self.sent = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        if self.window is not None:
            self.thread.start()

    def _middle(self):
        """The middle of the panel on the screen."""
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, ax, ay = (ctypes.c_int() for _ in range(4))
        w, h, border, depth = (ctypes.c_uint() for _ in range(4))
        self.x11.XGetGeometry(self.display, self.window, ctypes.byref(root), ctypes.byref(x),
                              ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                              ctypes.byref(border), ctypes.byref(depth))
        self.x11.XTranslateCoordinates(self.display, self.window, self.root, 0, 0,
                                       ctypes.byref(ax), ctypes.byref(ay), ctypes.byref(child))
        return ax.value + w.value // 2, ay.value + h.value // 2

    def _run(self):
        while not self.done.wait(CLICK_EVERY_S):
            x, y = self._middle()
            self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
            self.sent.append(time.time() * 1000)
            self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
            self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
            self.x11.XFlush(self.display)

    def stop(self):
        self.done.set()
        if self.thread.is_alive():
            self.thread.join()
        self.xtst.XTestFakeMotionEvent(self.display, -1, *self.pointer, 0)
        self.x11.XFlush(self.display)
        self.x11.XCloseDisplay(self.display)
        return self.sent


def slowest_click(sent, presses):
    """The longest time from a press sent to its arrival in the page: the presses arrive in the
    order they were sent, one each; those sent after the page's last report are left out."""
    times = [max(0.0, got - at) for at, got in zip(sent, presses)]
    return max(times) if times else None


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
        clicker = None
        while time.monotonic() < deadline and app.poll() is None and result is None:
            for line in report_lines(report_path):
                m = line.get("message") or {}
                if not isinstance(m, dict):
                    continue
                ready = ready or m.get("probe_ready") is True
                if m.get("painted") is True and not painted:
                    painted = True
                    shot(args, label, case, "open")
                    if args.clicks:
                        clicker = Clicker(app)
                if m.get("card") is True and not carded:
                    carded = True
                    shot(args, label, case, "card")
                if "first_card" in m:
                    result = m["first_card"]
                    detail = {"stalls": m.get("stalls"), "marks": m.get("marks"),
                              "presses": m.get("presses") or []}
                    shot(args, label, case, "loaded")
            if ready and not activated:
                item = main_tray_item(bus)
                if item is not None:
                    activate(item)
                    activated = True
            time.sleep(0.02)
        if result is None:
            shot(args, label, case, "failed")
            raise RuntimeError(f"no figures came back ({case}; program "
                               f"{'ended' if app.poll() is not None else 'running'}, panel "
                               f"{'opened' if activated else 'not opened'})")
    finally:
        sent = clicker.stop() if clicker else []
        stop(app)
        shutil.rmtree(data_home, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    if args.detail and args.clicks:
        print(f"    clicks sent {len(sent)}, reached the page {len(detail['presses'])}")
    if args.detail:
        print(f"    painted {result['painted_ms']:.0f}, card {result['card_ms']:.0f}, loaded "
              f"{result['loaded_ms']:.0f}, shown {result['history_shown_ms']:.0f}, marks "
              f"{detail['marks']}; stalls over 50 ms (end, length): {detail['stalls']}")
    if args.clicks and not sent:
        raise RuntimeError(f"no clicks were sent ({case}): no panel window")
    if len(detail["presses"]) > len(sent):
        raise RuntimeError(f"more presses reached the page than were sent ({case})")
    return {
        "click_ms": slowest_click(sent, detail["presses"]),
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
    parser.add_argument("--clicks", action="store_true",
                        help="also click on the panel every 100 ms from its paint on, and give "
                        "the slowest click's time to reach the page")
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
                    click = (f", slowest click {r['click_ms']:.0f} ms"
                             if r["click_ms"] is not None else "")
                    print(f"  {label:>8} {case:>6}: first card {r['first_card_ms']:.0f} ms{click}, "
                          f"longest stall {r['stall_ms']:.0f} ms (before the panel too: "
                          f"{r['stall_all_ms']:.0f} ms), history load {r['load_ms']:.0f} ms, shown "
                          f"{r['shown_ms']:.0f} ms", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = open("/proc/loadavg", encoding="ascii").read().split()[:3]
    print(f"medians of {args.runs} runs each; load average {' '.join(load_before)} at the start, "
          f"{' '.join(load_after)} at the end")
    heads = ["first card", "longest stall", "history load", "history shown"]
    keys = ["first_card_ms", "stall_ms", "load_ms", "shown_ms"]
    if args.clicks:
        heads.append("slowest click")
        keys.append("click_ms")
    print(f"{'':8}{'':8}" + "".join(f"{h:>16}" for h in heads))
    for case in cases:
        for label, _ in apps:
            rs = results[(label, case)]
            row = [median([r[k] for r in rs if r[k] is not None] or [float("nan")]) for k in keys]
            met = row[0] <= 500 and row[1] <= 200 and (not args.clicks or row[4] <= 200)
            print(f"{case:8}{label:8}" + "".join(f"{v:>13.0f} ms" for v in row)
                  + ("   targets met" if met else "   MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
