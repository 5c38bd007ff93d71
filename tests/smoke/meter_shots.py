"""Pictures of the meter of the real program, in the light and the dark theme, inside a private
desktop session with a window manager (scripts/with-desktop --wm or --compositor):

    meter_shots.py TEST_APP OUT_DIR NAME

Starts tallymere_test_app with the meter on, the light theme and the stand-in Claude Code and
Codex tools, over a checked backdrop window so that see-through parts show. NAME is
"composited" on a desktop with a compositor, else "opaque": the page must have been told which.
Once the meter has drawn the tools' readings and start buttons, takes a picture of it and the
backdrop around it (OUT_DIR/meter-NAME-light.png), then presses the meter's day / night button
and, once the dark theme is painted, takes another (OUT_DIR/meter-NAME-dark.png). Every wait
has a deadline.
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from smoke_support import (Failure, ROOT, claude_home, fresh_report, start, stop, tell_failure,
                           wait_for, write_settings, x_pointer, x_window, x_window_geometry)

DEADLINE_S = 60.0
METER_TITLE = "Limits meter"
MARGIN = 16


def backdrop(folder):
    """A window with a checked picture over the whole display, below the meter."""
    path = os.path.join(folder, "backdrop.png")
    root = x_window_geometry("root")
    subprocess.run(["convert", "-size", "32x32", "xc:#2f6fd0", "-fill", "#f2b632",
                    "-draw", "rectangle 0,0 15,15", "-draw", "rectangle 16,16 31,31",
                    "-write", "mpr:tile", "+delete", "-size", f"{root['w']}x{root['h']}",
                    "tile:mpr:tile", path], check=True, timeout=30)
    return subprocess.Popen(["display", "-title", "Backdrop", "-geometry", "+0+0", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def picture(path, meter, deadline):
    """A picture of the meter and the backdrop around it, once the screen holds still: the
    window's new size and the page's frame drawn for it reach the screen a little after the
    page has painted."""
    x, y = max(0, meter["x"] - MARGIN), max(0, meter["y"] - MARGIN)
    crop = f"{meter['w'] + 2 * MARGIN}x{meter['h'] + 2 * MARGIN}+{x}+{y}"
    last = None
    while True:
        done = subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", path],
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise Failure(f"the picture failed: {done.stderr.strip()}")
        pixels = subprocess.run(["identify", "-format", "%#", path], capture_output=True,
                                text=True, timeout=30).stdout
        if pixels == last:
            return
        if time.monotonic() > deadline:
            raise Failure("the meter on the screen did not hold still")
        last = pixels
        time.sleep(0.25)


def main():
    app_path, out_dir, name = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="tallymere-meter-shots-")
    write_settings(json.dumps({"strip": True, "welcomed": True, "theme": "light"}) + "\n")
    home, _ = claude_home("tallymere-meter-shots-home-", "")
    os.remove(os.path.join(home, ".claude", "usage"))  # the tool's own usage answer
    os.makedirs(os.path.join(home, ".codex"))
    with open(os.path.join(home, ".codex", "signin"), "w", encoding="utf-8") as f:
        f.write("in")
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    for tool in ("claude", "codex"):
        os.symlink(os.path.join(ROOT, "tests", "fixtures", "bin", tool),
                   os.path.join(bin_dir, tool))
    report = fresh_report(os.path.join(out_dir, f"meter-{name}.jsonl"))
    env = dict(os.environ, HOME=home, TZ="UTC", PATH=bin_dir + os.pathsep + os.environ["PATH"],
               TALLYMERE_TEST_REPORT=report.path,
               TALLYMERE_TEST_SCRIPT=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "meter_probe.js"))
    back = backdrop(tmp)
    app, log = start(app_path, env, os.path.join(out_dir, f"meter-{name}.log"))
    deadline = time.monotonic() + DEADLINE_S

    def meter(pred):
        def check():
            report.refresh()
            for line in reversed(report.lines):
                m = line.get("message")
                if line.get("window") == "strip" and isinstance(m, dict) and "meter" in m:
                    return m["meter"] if pred(m["meter"]) else None
            return None
        return check

    def meter_window():
        wid = x_window(METER_TITLE)
        return x_window_geometry(wid) if wid else None

    def fitted(m):
        """The page painted after its window took the bar's size, which it asks for after
        drawing."""
        return m["inner"]["w"] == math.ceil(m["bar"]["w"]) + 2

    try:
        wait_for("the backdrop", lambda: x_window("Backdrop"), deadline, app)
        # The tools' readings come one tool at a time, and the three groups they give (ChatGPT,
        # Claude Code and its Opus week) each get their start button once the panel has heard
        # that the tool can be started: the bar is whole when all three have theirs.
        shown = wait_for("the meter with the three groups and their start buttons, fitted",
                         meter(lambda m: len(m["items"]) == 3 and m["starts"] == 3 and
                               not m["dark"] and fitted(m)),
                         deadline, app)
        if shown["opaque"] != (name == "opaque"):
            raise Failure(f"the page was told opaque {shown['opaque']} on the {name} desktop")
        geometry = wait_for("the meter window", meter_window, deadline, app)
        picture(os.path.join(out_dir, f"meter-{name}-light.png"), geometry, deadline)
        flip = shown["flip"]
        x_pointer("mousemove", round(geometry["x"] + flip["x"] + flip["w"] / 2),
                  round(geometry["y"] + flip["y"] + flip["h"] / 2))
        x_pointer("click", "1")
        # Away from the button, so that it is not drawn hovered.
        x_pointer("mousemove", 0, 0)
        wait_for("the meter in the dark theme", meter(lambda m: m["dark"] and fitted(m)),
                 deadline, app)
        geometry = wait_for("the meter window", meter_window, deadline, app)
        picture(os.path.join(out_dir, f"meter-{name}-dark.png"), geometry, deadline)
    except Failure as e:
        tell_failure(e, report)
        return 1
    finally:
        stop(app, log)
        back.terminate()
        back.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"pictures of the meter: {out_dir}/meter-{name}-light.png, meter-{name}-dark.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
