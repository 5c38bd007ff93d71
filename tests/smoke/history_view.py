"""The History view of the real program over histories left by a clock that was wrong, under a
private desktop session (scripts/with-desktop):

    history_view.py TEST_APP PROBE_SCRIPT OUT_DIR

Each case writes a history.jsonl of its own into a fresh data folder: the two lines of the
stand-in Claude Code tool (the only tool on PATH), a point a minute, as the page writes them, with
the stretches a clock ahead or behind leaves. The program starts with the machine's clock (the
page's), the panel opened from the tray icon, and the probe (history_view_probe.js) opens the
History view and reads the path of each line; then it moves the page's clock PLAY_MS on, as after
a night asleep, gives the page a snapshot dated by it, so that the points the page held aside
for lying ahead of its clock are reached, and reads them again. Then a later start: the file as
the first run left it, its times moved back by LATER_MS (the clock that much later), with the
points the run would have written since appended. At each of the three every real point of the
file is charted, in time order, and of the points a wrong clock wrote only those the case names
as hidden are missing: the page's verdict on the points it reaches is the next start's.

Then the same histories as a run writes them itself: the file holds what the earlier runs left,
and the probe (with its steps) moves the page's clock as a real clock moves, a snapshot a minute
and the jumps the case has (a time service setting the clock, a clock ahead or behind at the
start), each snapshot's windows at a level of its own. What the run charts at its end is checked
as above and, point for point (the levels along each line), against what a start right after
it charts: the file as the run left it, its times moved back by how far the run's clock was
ahead of the machine's, so that the start's clock stands where the run's ended.

A point's level tells what it is, so that the path's levels count it: the real points have levels
10 to 49 (the two sides of a long disagreement 10 to 29 and 30 to 49), the points of a wrong
clock 60 to 89, each going round with the minute, so that no two neighbours on a line fall on the
same spot of the chart; the stand-in tool's own readings, which the runs add, are at 97 % left
and are not counted. Every case is checked and the counts of each are printed; the test fails at
the end when any differs. Every wait has a deadline.
"""

import json
import os
import shutil
import sys
import tempfile
import time

import dbus

from smoke_support import Failure, claude_home, data_dir, panel_program, wait_for, write_settings

DEADLINE_S = 60.0
MINUTE = 60000
# A run's snapshots come half a minute after the minute, the file's points on it: a start a few
# seconds after the run's end reaches the same points.
HALF = 30000
HOUR = 60 * MINUTE
DAY = 24 * HOUR
# How far the probe moves the page's clock on in the first run (as after a night asleep), and
# how much later than the first the later start comes.
PLAY_MS = 10 * HOUR
LATER_MS = 2 * PLAY_MS
CELLS = ["c:5h", "c:w"]
USAGE = "Current session: 3% used\\nCurrent week (all models): 3% used\\n"
# The History view's first range, over which the probe reads the charts.
RANGE_MS = 7 * DAY
REAL, OTHER_SIDE, WRONG = "real", "other side", "wrong"


def level(kind, at):
    base = {REAL: 10, OTHER_SIDE: 30, WRONG: 60}[kind]
    return base + (at // MINUTE) % 20


def every_minute(first, last, kind, offset=0):
    """(time, kind) of a point a minute from `first` to `last`, `offset` ms past each minute."""
    return [(at + offset, kind) for at in range(first, last + 1, MINUTE)]


def spell_ahead(now, ahead):
    """A run whose clock was `ahead` for its first ten snapshots, then set right: an hour of
    points, the ten ahead, then the points with the clock right up to now."""
    t0 = now - HOUR
    return (every_minute(t0 - HOUR, t0, REAL) +
            every_minute(t0 + ahead + MINUTE, t0 + ahead + 10 * MINUTE, WRONG) +
            every_minute(t0 + 11 * MINUTE, now - 5 * MINUTE, REAL))


def session_then_behind(now, minutes, before):
    """Yesterday evening's hour (when `before`), this morning's session of `minutes`, then a start
    with the clock 6 hours behind for two snapshots, then the clock right up to now."""
    evening, session, start = now - 14 * HOUR, now - 8 * HOUR, now - 6 * HOUR
    return ((every_minute(evening - HOUR, evening, REAL) if before else []) +
            every_minute(session, session + (minutes - 1) * MINUTE, REAL) +
            every_minute(start - 6 * HOUR, start - 6 * HOUR + MINUTE, WRONG) +
            every_minute(start + 2 * MINUTE, now - 5 * MINUTE, REAL))


def no_time_service(now):
    """A run with the clock 2 hours ahead for 3 hours and no time service to set it, then a start
    an hour after its end with the clock right: an hour of both sides overlaps."""
    t0 = now - 7 * HOUR
    return (every_minute(t0 - HOUR, t0, REAL) +
            every_minute(t0 + 2 * HOUR, t0 + 5 * HOUR - MINUTE, REAL) +
            every_minute(t0 + 4 * HOUR, now - 5 * MINUTE, OTHER_SIDE, offset=30000))


def behind_from_start(now, behind):
    """A new history whose first snapshot came with the clock `behind`, right again 40 s later."""
    start = now - 3 * HOUR
    return [(start - behind, WRONG)] + every_minute(start + 40000, now - 5 * MINUTE, REAL)


# Each case: its name, the points of its file as of `now` (oldest written first), and whether
# the points of the wrong clock are hidden (else every point is charted).
CASES = [
    ("spell 2 h ahead", lambda now: spell_ahead(now, 2 * HOUR), True),
    ("spell 9 h ahead", lambda now: spell_ahead(now, 9 * HOUR), True),
    ("20-minute session, start 6 h behind", lambda now: session_then_behind(now, 20, True), True),
    ("10-minute session, start 6 h behind", lambda now: session_then_behind(now, 10, True), True),
    ("new history's 20 minutes, start 6 h behind",
     lambda now: session_then_behind(now, 20, False), True),
    ("2 h ahead for 3 h, no time service", no_time_service, False),
    ("start 6 h behind, right 40 s later", lambda now: behind_from_start(now, 6 * HOUR), False),
    ("start 400 days behind, right 40 s later",
     lambda now: behind_from_start(now, 400 * DAY), False),
]


def run_spell_ahead(ahead):
    """A start with the clock `ahead`, after an hour of points: ten snapshots ahead, then the time
    service sets the clock right. (file, steps) as of the page's clock at the start."""
    def case(start):
        t0 = start - ahead
        return (every_minute(t0 - HOUR, t0, REAL),
                every_minute(start + HALF, start + 9 * MINUTE + HALF, WRONG) +
                every_minute(t0 + 11 * MINUTE + HALF, t0 + 15 * MINUTE + HALF, OTHER_SIDE))
    return case


def run_session_then_behind(minutes, before):
    """Yesterday evening's hour (when `before`) and this morning's session of `minutes`, then a
    start with the clock 6 hours behind: two snapshots, then the time service sets it right."""
    def case(start):
        real = start + 6 * HOUR
        evening, session = real - 8 * HOUR, real - 2 * HOUR
        return ((every_minute(evening - HOUR, evening, REAL) if before else []) +
                every_minute(session, session + (minutes - 1) * MINUTE, REAL),
                every_minute(start + HALF, start + MINUTE + HALF, WRONG) +
                every_minute(real + 2 * MINUTE + HALF, real + 6 * MINUTE + HALF, OTHER_SIDE))
    return case


def run_no_time_service(start):
    """A run with the clock 2 hours ahead for 3 hours and no time service, then this start an
    hour after its end with the clock right, for 70 minutes: past the other run's last point."""
    t0 = start - 4 * HOUR
    return (every_minute(t0 - HOUR, t0, REAL) +
            every_minute(t0 + 2 * HOUR, t0 + 5 * HOUR - MINUTE, REAL),
            every_minute(start + HALF, start + 70 * MINUTE + HALF, OTHER_SIDE))


def run_behind_from_start(behind):
    """A new history whose first snapshot comes with the clock `behind`, right 40 s later."""
    def case(start):
        real = start + behind
        return [], ([(start + HALF, WRONG)] +
                    every_minute(real + HALF + 40000, real + 4 * MINUTE + HALF + 40000, OTHER_SIDE))
    return case


def run_reaches_spell(start):
    """An earlier run's points a minute apart, then 31 snapshots a minute apart from 6 minutes
    ahead; this run follows with the clock right, a snapshot a minute, for 21 minutes."""
    return (every_minute(start - HOUR, start, REAL) +
            every_minute(start + 6 * MINUTE, start + 36 * MINUTE, WRONG),
            every_minute(start + MINUTE + HALF, start + 21 * MINUTE + HALF, OTHER_SIDE))


# Each case as a run writes it: its name, (the file's points, the run's snapshots) as of the
# page's clock at the start, and whether the points of the wrong clock are hidden.
RUN_CASES = [
    ("spell 2 h ahead", run_spell_ahead(2 * HOUR), True),
    ("spell 9 h ahead", run_spell_ahead(9 * HOUR), True),
    ("20-minute session, start 6 h behind", run_session_then_behind(20, True), True),
    ("10-minute session, start 6 h behind", run_session_then_behind(10, True), True),
    ("new history's 20 minutes, start 6 h behind", run_session_then_behind(20, False), True),
    ("2 h ahead for 3 h, no time service", run_no_time_service, False),
    ("start 6 h behind, right 40 s later", run_behind_from_start(6 * HOUR), False),
    ("start 400 days behind, right 40 s later", run_behind_from_start(400 * DAY), False),
    ("a spell 6 minutes ahead for 30 minutes reached", run_reaches_spell, False),
]


def line(at, cell, left):
    return json.dumps({"at": at, "id": cell, "left": left}, separators=(",", ":")) + "\n"


def file_text(points):
    return "".join(line(at, cell, level(kind, at)) for at, kind in points for cell in CELLS)


def path_points(d):
    """(x, y) of each point of an SVG path of "M"/"L" steps."""
    out = []
    for step in d.split(" L"):
        x, y = step.lstrip("ML").split()
        out.append((float(x), float(y)))
    return out


def counted(chart):
    """What a chart shows, from its path: how many points of each kind of the file, and whether
    they are in time order. The chart draws a level (percent left) at y = 92 - 0.84 * level."""
    found = {REAL: 0, WRONG: 0}
    xs = []
    for x, y in path_points(chart["d"]) if chart["d"] else []:
        lv = round((92 - y) / 0.84)
        if 10 <= lv < 50:
            found[REAL] += 1
        elif 60 <= lv < 90:
            found[WRONG] += 1
        else:
            continue
        xs.append(x)
    found["in order"] = all(a <= b for a, b in zip(xs, xs[1:]))
    return found


def wanted(points, now, hidden):
    """What each chart must show of the file's points at `now`: every real point in the range,
    and the wrong clock's too unless they are hidden."""
    shown = [kind for at, kind in points if now - RANGE_MS <= at <= now]
    real = sum(1 for kind in shown if kind != WRONG)
    return {REAL: real, WRONG: 0 if hidden else shown.count(WRONG), "in order": True}


def levels(chart):
    """The levels along a chart's line, in time order, but the stand-in tool's own readings
    (which the program's snapshots add at each start), a level repeated next to itself once."""
    out = []
    for _, y in path_points(chart["d"]) if chart["d"] else []:
        lv = round((92 - y) / 0.84)
        if lv != 97 and (not out or out[-1] != lv):
            out.append(lv)
    return out


def charted_by_then(points, now, hidden):
    """What each chart must show of the points at `now`: as `wanted`, with the points up to five
    minutes ahead of the clock, which it charts."""
    return wanted([(at, kind) for at, kind in points if at <= now + 5 * MINUTE],
                  now + 5 * MINUTE, hidden)


def charts_of(report, played):
    """The probe's last report of the History view's lines: of those before it moved the page's
    clock (`played` False), else of the second or a later one after that was done."""
    report.refresh()
    found = None
    for entry in report.lines:
        m = entry.get("message")
        if not isinstance(m, dict):
            continue
        if "error" in m:
            raise Failure(f"the probe failed: {m['error']}")
        if len(m.get("charts") or []) == len(CELLS) and (m["played"] >= 2 if played else
                                                         m["played"] == 0):
            found = m
    return found


def ran_charts(report):
    """The probe's last report of the History view's lines once the run's steps are done."""
    report.refresh()
    found = None
    for entry in report.lines:
        m = entry.get("message")
        if not isinstance(m, dict):
            continue
        if "error" in m:
            raise Failure(f"the probe failed: {m['error']}")
        if m.get("ran") and m["played"] >= 2 and len(m.get("charts") or []) == len(CELLS):
            found = m
    return found


def start_run(app_path, probe_path, out_dir, name, data_home, bus, work, steps):
    """Starts the program on the data folder with the probe's steps (time, level) and gives its
    report of the charts once they are done. The program is stopped after."""
    home, _ = claude_home("tallymere-history-view-", USAGE)
    with open(probe_path, encoding="utf-8") as f:
        probe = f.read()
    probe_path = os.path.join(work, f"{name}-probe.js")
    with open(probe_path, "w", encoding="utf-8") as f:
        run_js = json.dumps({"steps": [{"at": at, "level": lv} for at, lv in steps]})
        f.write(f"window.__tallymereHistoryViewRun = {run_js};\n{probe}")
    env = {"XDG_DATA_HOME": data_home, "TALLYMERE_TEST_PASS_PERIOD_MS": str(HOUR)}
    with panel_program(app_path, out_dir, name, probe_path, home, bus, DEADLINE_S, env) as (
            report, _item, deadline, app):
        return wait_for("the History view's two lines after the run's snapshots",
                        lambda: ran_charts(report), deadline, app)


def shifted_file(path, by):
    """The file's points moved `by` ms in time, as they are (its other lines too)."""
    kept = []
    with open(path, encoding="utf-8") as f:
        for text in f:
            try:
                p = json.loads(text)
                kept.append(line(p["at"] + by, p["id"], p["left"]))
            except (ValueError, KeyError, TypeError):
                kept.append(text)
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(kept))


def run_written(app_path, probe_path, out_dir, index, case, bus, work):
    """The case as a run writes it: what the run charts at its end, checked as the starts are,
    and against what a start right after it charts, point for point. (case, when, line, what it
    charts, what it should) of each line."""
    name, points_at, hidden = case
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    write_settings('{"welcomed":true}\n', data_home)
    path = os.path.join(data_dir(data_home), "history.jsonl")
    now = int(time.time() * 1000)
    start = now - now % MINUTE
    file_points, steps = points_at(start)
    with open(path, "w", encoding="utf-8") as f:
        f.write(file_text(file_points))
    ran = start_run(app_path, probe_path, out_dir, f"history-view-{index}-run", data_home, bus,
                    work, [(at, level(kind, at)) for at, kind in steps])
    # The start right after: the machine's clock where the run's page clock ended.
    shifted_file(path, -ran["offset"])
    (after,) = start_once(app_path, probe_path, out_dir, f"history-view-{index}-after", data_home,
                          bus, work, False)
    want = charted_by_then(file_points + steps, ran["now"], hidden)
    results = []
    for k, (chart, next_chart) in enumerate(zip(ran["charts"], after["charts"])):
        title = f"line {k + 1} ({chart['title']})"
        results.append((name, "run's end", title, counted(chart), want))
        got, next_got = levels(chart), levels(next_chart)
        results.append((name, "run's end point for point", title,
                        {"same": got == next_got, "levels": got, "next start": next_got},
                        {"same": True, "levels": next_got, "next start": next_got}))
    shutil.rmtree(data_home, ignore_errors=True)
    return results


def start_once(app_path, probe_path, out_dir, name, data_home, bus, work, play):
    """Starts the program on the data folder, opens its History view and gives the probe's report
    of the charts once the stand-in tool's two lines are there; with `play`, also its report
    after it moved the page's clock PLAY_MS ahead. The program is stopped after."""
    home, _ = claude_home("tallymere-history-view-", USAGE)
    if play:
        with open(probe_path, encoding="utf-8") as f:
            probe = f.read()
        probe_path = os.path.join(work, f"{name}-probe.js")
        with open(probe_path, "w", encoding="utf-8") as f:
            play_js = json.dumps({"ms": PLAY_MS, "lines": len(CELLS)})
            f.write(f"window.__tallymereHistoryViewPlay = {play_js};\n{probe}")
    # The program's own passes an hour apart: no snapshot of its clock after the probe's.
    env = {"XDG_DATA_HOME": data_home, "TALLYMERE_TEST_PASS_PERIOD_MS": str(HOUR)}
    with panel_program(app_path, out_dir, name, probe_path, home, bus, DEADLINE_S, env) as (
            report, _item, deadline, app):
        if not play:
            return [wait_for("the History view's two lines", lambda: charts_of(report, False),
                             deadline, app)]
        after = wait_for("the History view's two lines after the page's clock moved on",
                         lambda: charts_of(report, True), deadline, app)
        before = charts_of(report, False)
        if before is None:
            raise Failure("the probe moved the page's clock before it reported the two lines")
        return [before, after]


def later_file(path, since, now):
    """The file as the run left it, LATER_MS earlier, with the points the run would have written
    after `since` until `now` (both by the clock of the later start)."""
    kept = []
    with open(path, encoding="utf-8") as f:
        for text in f:
            try:
                p = json.loads(text)
                kept.append(line(p["at"] - LATER_MS, p["id"], p["left"]))
            except (ValueError, KeyError, TypeError):
                kept.append(text)
    more = every_minute(since - since % MINUTE + MINUTE, now - 5 * MINUTE, REAL)
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(kept) + file_text(more))
    return more


def run_case(app_path, probe_path, out_dir, index, case, bus, work):
    """The case's file at a start, after the page's clock has moved on in that run, and at a
    later start: (case, when, line, what it charts, what it should) of each line."""
    name, points_at, hidden = case
    data_home = tempfile.mkdtemp(prefix="data-", dir=work)
    write_settings('{"welcomed":true}\n', data_home)
    path = os.path.join(data_dir(data_home), "history.jsonl")
    now = int(time.time() * 1000)
    points = points_at(now - now % MINUTE)
    with open(path, "w", encoding="utf-8") as f:
        f.write(file_text(points))
    results = []

    def check(when, got):
        want = wanted(points, got["now"], hidden)
        for k, chart in enumerate(got["charts"]):
            results.append((name, when, f"line {k + 1} ({chart['title']})", counted(chart), want))

    first, played = start_once(app_path, probe_path, out_dir, f"history-view-{index}-first",
                               data_home, bus, work, True)
    # The run ended with the page's clock PLAY_MS ahead of the machine's.
    stopped = int(time.time() * 1000) + PLAY_MS
    check("start", first)
    check("page's clock later", played)
    now = int(time.time() * 1000)
    points = [(at - LATER_MS, kind) for at, kind in points]
    points += later_file(path, stopped - LATER_MS, now)
    (later,) = start_once(app_path, probe_path, out_dir, f"history-view-{index}-later",
                          data_home, bus, work, False)
    check("later start", later)
    shutil.rmtree(data_home, ignore_errors=True)
    return results


def main():
    app_path, probe_path, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    bus = dbus.SessionBus()
    work = tempfile.mkdtemp(prefix="tallymere-history-view-")
    wrong = []
    try:
        results = []
        for index, case in enumerate(CASES):
            results += run_case(app_path, probe_path, out_dir, index, case, bus, work)
        for index, case in enumerate(RUN_CASES):
            results += run_written(app_path, probe_path, out_dir, len(CASES) + index, case, bus,
                                   work)
        for name, when, title, found, want in results:
            ok = found == want
            if "same" in want:
                print(f"{'ok  ' if ok else 'FAIL'} {name}, {when}, {title}: levels "
                      f"{found['levels']}, a start right after {found['next start']}")
            else:
                print(f"{'ok  ' if ok else 'FAIL'} {name}, {when}, {title}: real points "
                      f"{found[REAL]} of {want[REAL]}, wrong clock's {found[WRONG]} "
                      f"(want {want[WRONG]}), in time order: {found['in order']}")
            if not ok:
                wrong.append(f"{name}, {when}, {title}")
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if wrong:
        print(f"FAIL: the History view charts other points than it should: {'; '.join(wrong)}",
              file=sys.stderr)
        return 1
    print(f"history_view: {len(CASES)} histories, each at two starts and with the page's clock "
          f"moved on, and {len(RUN_CASES)} written by the run that charts them: every real point "
          "charted, and the run's charts a start's right after it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
