"""The meter of the real program on a desktop with a window manager and a compositor
(scripts/with-desktop --compositor):

    meter_program.py TEST_APP OUT_DIR

Starts tallymere_test_app with the meter turned on in its settings and the stand-in Claude
Code tool, and checks, from the windows as the X server has them (xwininfo): the meter shows
at its default place, centred 120 pixels above the display's bottom edge; it shows the tool's
reading with its start button, its window as wide as that bar, and follows a changed reading;
a drag of its bar with the pointer moves it, and the program started again puts it back there;
a click on its open button shows the panel right above it, left edges aligned. Every wait has
a deadline.
"""

import json
import math
import os
import shutil
import sys
import time

from smoke_support import (Failure, ROOT, claude_home, claude_only_path, data_dir, fresh_report,
                           message, start, stop, tell_failure, wait_for, write_settings,
                           write_usage, x_pointer, x_window, x_window_geometry)

DEADLINE_S = 60.0
METER_TITLE = "Limits meter"
PANEL_TITLE = "Limits"


def screen_size():
    """The display's width and height, from the root window."""
    root = x_window_geometry("root")
    return root["w"], root["h"]


class Run:
    """One start of the program, with what its meter page reported."""

    def __init__(self, app_path, env, out_dir, name):
        self.report = fresh_report(os.path.join(out_dir, f"meter-{name}.jsonl"))
        env = dict(env, TALLYMERE_TEST_REPORT=self.report.path)
        self.app, self.log = start(app_path, env, os.path.join(out_dir, f"meter-{name}.log"))
        self.deadline = time.monotonic() + DEADLINE_S

    def wait(self, what, check):
        return wait_for(what, check, self.deadline, self.app)

    def meter(self, pred=lambda m: True):
        """The meter page's last painted state, when pred holds for it."""
        def check():
            self.report.refresh()
            for line in reversed(self.report.lines):
                m = line.get("message")
                if line.get("window") == "strip" and isinstance(m, dict) and "meter" in m:
                    return m["meter"] if pred(m["meter"]) else None
            return None
        return check

    def window(self, title, pred=lambda g: True):
        """The geometry of the shown window with this title, once it is shown and pred holds
        for it."""
        def check():
            wid = x_window(title)
            g = x_window_geometry(wid) if wid else None
            return g if g is not None and pred(g) else None
        return check

    def stop(self):
        stop(self.app, self.log)


def main():
    app_path, out_dir = sys.argv[1:3]
    os.makedirs(out_dir, exist_ok=True)
    # Not the first run, the welcome already seen, and the meter on.
    write_settings(json.dumps({"strip": True, "welcomed": True}) + "\n")
    home, tool_dir = claude_home("tallymere-meter-home-", "Current session: 20% used\\n")
    env = dict(os.environ, HOME=home, TZ="UTC", PATH=claude_only_path(home, os.environ["PATH"]),
               TALLYMERE_TEST_SCRIPT=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "meter_probe.js"))
    run = None
    try:
        run = Run(app_path, env, out_dir, "first")
        dragged_to = first_run(run, tool_dir)
        run.stop()
        run = Run(app_path, env, out_dir, "again")
        second_run(run, dragged_to)
    except Failure as e:
        tell_failure(e, run.report if run is not None else None)
        return 1
    finally:
        if run is not None:
            run.stop()
        shutil.rmtree(home, ignore_errors=True)
    print("smoke.meter: shown at its place with its items, moved by a drag, kept across a "
          "restart, and the panel opened next to it")
    return 0


def first_run(run, tool_dir):
    # The reading of the tool, 80 % left, drawn in the meter with the tool's start button. The
    # button comes once the panel has heard that the tool can be started, which it asks after
    # the first reading: the bar widens then, so its width is taken once both are drawn.
    shown = run.wait("the meter with the tool's reading and its start button",
                     run.meter(lambda m: any("80%" in text for text in m["items"]) and
                               m["starts"] == 1))
    if shown["opaque"]:
        raise Failure("the meter page was told its window cannot be see-through")
    # The page sizes its window to the bar it drew, two pixels wider.
    want_width = math.ceil(shown["bar"]["w"]) + 2
    geometry = run.wait(f"the meter window on screen, {want_width} wide",
                        run.window(METER_TITLE, lambda g: g["w"] == want_width))
    width, height = screen_size()
    want = (width // 2 - 110, height - 120)
    if (geometry["x"], geometry["y"]) != want:
        raise Failure(f"the meter is at {geometry}, not at its default place {want}")

    # A changed reading follows.
    write_usage(tool_dir, "Current session: 95% used\\n")
    shown = run.wait("the meter with the changed reading",
                     run.meter(lambda m: any("5%" in t and "95%" not in t for t in m["items"])))

    # A drag of the bar with the pointer moves the window by as much as the pointer moved.
    geometry = run.wait("the meter's place", run.window(METER_TITLE))
    point = shown["drag"]
    if point is None:
        raise Failure(f"no point of the bar starts a move: {shown}")
    start_at = (geometry["x"] + point["x"], geometry["y"] + point["y"])
    delta = (-300, -150)
    target = (geometry["x"] + delta[0], geometry["y"] + delta[1])

    x_pointer("mousemove", *start_at)
    run.report.refresh()
    before = len(run.report.lines) - 1
    x_pointer("mousedown", "1")
    try:
        # The page asks the window manager to move the window, which follows the pointer from
        # the moment the window manager holds it: the pointer moves on once it does.
        run.wait("the window manager holding the pointer for the move",
                 lambda: run.report.refresh() or run.report.find(
                     lambda line: line.get("window") == "strip" and
                     line.get("pointer_grab") is True, before) is not None)
        x_pointer("mousemove", start_at[0] + delta[0], start_at[1] + delta[1])
        run.wait(f"the meter moved to {target}",
                 run.window(METER_TITLE, lambda g: (g["x"], g["y"]) == target))
    finally:
        x_pointer("mouseup", "1")
    # Every move is saved; the last one is the place the next start uses.
    saved_path = os.path.join(data_dir(), "strip-position.json")

    def saved():
        try:
            with open(saved_path, encoding="utf-8") as f:
                value = json.load(f)
        except (OSError, ValueError):
            return None
        return value if (value.get("x"), value.get("y")) == target else None

    run.wait(f"{target} saved in strip-position.json", saved)
    return target


def second_run(run, dragged_to):
    shown = run.wait("the meter of the restarted program, drawn with the start button",
                     run.meter(lambda m: m["items"] and m["open"] is not None and
                               m["starts"] == 1))
    want_width = math.ceil(shown["bar"]["w"]) + 2
    geometry = run.wait(f"the meter window on screen, {want_width} wide",
                        run.window(METER_TITLE, lambda g: g["w"] == want_width))
    if (geometry["x"], geometry["y"]) != dragged_to:
        raise Failure(f"the restarted meter is at {geometry}, not where it was left {dragged_to}")
    if x_window(PANEL_TITLE):
        raise Failure("the panel is shown before any click")

    # A click on the open button: the panel right above the meter, left edges aligned.
    button = shown["open"]
    x_pointer("mousemove", round(geometry["x"] + button["x"] + button["w"] / 2),
              round(geometry["y"] + button["y"] + button["h"] / 2))
    x_pointer("click", "1")
    run.wait("the panel shown and painted",
             lambda: run.report.refresh() or run.report.find(
                 message("popover", lambda m: m.get("painted") is True)) is not None)
    # The page sets the panel's height after it drew; the panel keeps its place at the meter.
    seen = {}

    def above_meter():
        seen["panel"] = run.window(PANEL_TITLE)()
        seen["meter"] = run.window(METER_TITLE)()
        panel, meter = seen["panel"], seen["meter"]
        return panel is not None and meter is not None and panel["x"] == meter["x"] and \
            panel["y"] + panel["h"] + 8 == meter["y"]

    try:
        run.wait("the panel 8 pixels above the meter, left edges aligned", above_meter)
    except Failure as e:
        raise Failure(f"{e}: panel {seen.get('panel')}, meter {seen.get('meter')}")


if __name__ == "__main__":
    sys.exit(main())
