"""End to end: a settings save the real program refuses, and a settings file it kept aside.

    save_refused_program.py TEST_APP PROBE_TEMPLATE OUT_DIR

Refused: settings.json is a link to the user's settings in a file whose name is as long as a
name can be, so the program cannot make its new file beside it and refuses every save. Once in
German with the dark theme, once in Finnish with the light one, with the stand-in Claude Code
tool signed in: the probe (save_refused_probe.js) opens the settings
from the tray icon's panel and picks the other theme. The General block must say, in the
language stored, that the change was not saved, with the program's reason under it, and the
theme chips and the page must show the stored theme (picture refused-<lang>-theme.png). The
panel is hidden and shown again from the tray: the chips still show the stored theme, and the
notice is still there. Then the probe unticks Claude Code's switch in the Sources block: its row
must say the same way that it was not switched off, and the switch must be ticked again
(picture refused-<lang>-sources.png). settings.json keeps its bytes throughout.

Kept aside: settings.json does not parse. The program keeps a copy as settings.json.bad and runs
on the defaults; the panel, opened from the tray icon, is on the welcome view, which must tell
at its top where the copy is, by its full path (picture set-aside.png).

A spell in which settings.json cannot be read, while the panel saves: settings.json is a link
into a folder elsewhere (a share, say) holding the user's settings in German. With the settings
open, the folder goes away (renamed); the probe picks three themes in turn, each of which the
program cannot save: the General block must say, in German, that the settings cannot be read or
saved now, with the reason (the link leads nowhere), and the page keeps the user's language and
the theme picked (picture spell-unread.png). The folder comes back; one more theme picked is
saved. The file must hold every value of the user's, and the theme picked last.

A start while settings.json cannot be read: it is a link into a folder that is not there yet (a
network home that comes up late). The panel runs on the defaults, on the welcome view, and says
at its top that the settings cannot be read or saved now, with the reason (picture
startup-unread.png). The folder comes, with the user's settings in it, and nothing is done in
the panel: a pass reads the file again, and the panel is on the main view in the stored language
and theme, without the notice (picture startup-read.png); the file holds every value of the
user's, and settings.json is still the link.
"""

import json
import os
import shutil
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_support import (Failure, activate, claude_home, data_dir, panel_program,  # noqa: E402
                           picture, step, wait_for)

DEADLINE_S = 90.0

# The words the page shows, in the language stored: the refused theme, the refused switch, and
# the status word of a switched-off source.
REFUSED = {
    "de": ("Die Änderung konnte nicht gespeichert werden: Die Einstellungen zeigen, was "
           "gespeichert ist.",
           "Claude Code wurde nicht ausgeschaltet: Die Änderung konnte nicht gespeichert werden.",
           "Aus, wird nicht gelesen"),
    "fi": ("Muutosta ei voitu tallentaa: asetukset näyttävät sen, mikä on tallennettu.",
           "Lähdettä Claude Code ei kytketty pois: muutosta ei voitu tallentaa.",
           "Pois käytöstä, ei lueta"),
}
WHY = "File name too long"
UNREADABLE = {
    "de": ("Die Einstellungen können gerade weder gelesen noch gespeichert werden: Tallymere lässt "
           "die Datei unverändert, bis sie wieder gelesen werden kann."),
    "en": ("The settings cannot be read or saved now: Tallymere leaves the file as it is until it "
           "can be read."),
}
# The user's settings in the spells the file cannot be read: each value must stay in the file.
USER = {"welcomed": True, "lang": "de", "theme": "dark", "alerts": [70, 85],
        "ntfyTopic": "tallymere-spell-4711", "hidden": ["x:codex"], "note": "kept"}
SET_ASIDE = ("The settings file could not be read, so Tallymere uses the default settings. The "
             "old file was kept here:")


def probe_file(template, out_dir, mode, theme="", said=""):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for name, value in (("__MODE__", mode), ("__THEME__", theme), ("__SAID__", said)):
        text = text.replace(name, json.dumps(value))
    path = os.path.join(out_dir, f"save_probe_{mode}.js")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def clean_data_dir():
    folder = data_dir()
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    return folder


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def visible_line(report, shown, after):
    report.refresh()
    return report.find(lambda line: line.get("panel_visible") is shown, after)


def hide_and_show(report, item, after, deadline, app):
    """Hides the panel and shows it again through the tray icon: the probe's sign to go on."""
    activate(item)
    hidden = wait_for("the panel hidden", lambda: visible_line(report, False, after), deadline, app)
    activate(item)
    return wait_for("the panel shown again", lambda: visible_line(report, True, hidden), deadline,
                    app)


def refused_run(app_path, template, out_dir, lang, stored_theme, bus):
    folder = clean_data_dir()
    settings = os.path.join(folder, "settings.json")
    stored = json.dumps({"welcomed": True, "lang": lang, "theme": stored_theme}).encode("utf-8")
    # A name of 255 bytes: the new file's name, made of it and more, cannot be.
    target = os.path.join(folder, "settings-" + "x" * (255 - len("settings-.json")) + ".json")
    with open(target, "wb") as f:
        f.write(stored)
    os.symlink(target, settings)
    other = "light" if stored_theme == "dark" else "dark"
    home, _ = claude_home("tallymere-save-refused-", "Current session: 30% used\\n")
    script = probe_file(template, out_dir, "refused", other, REFUSED[lang][0])
    with panel_program(app_path, out_dir, f"refused-{lang}", script, home, bus,
                       DEADLINE_S) as (report, item, deadline, app):
        at, theme = step(report, "theme", deadline, app)
        picture(report, at, os.path.join(out_dir, f"refused-{lang}-theme.png"), deadline, app)
        problems = []
        if theme["said"] != REFUSED[lang][0]:
            problems.append(f"the General block says {theme['said']!r}")
        if theme["why"] != WHY:
            problems.append(f"the reason under it is {theme['why']!r}")
        if theme["pressed"] != [stored_theme] or theme["dataTheme"] != stored_theme:
            problems.append(f"the theme shown is not the stored {stored_theme}")
        if not theme["inSight"]:
            problems.append("the notice is cut off")

        hide_and_show(report, item, at, deadline, app)
        at, switch = step(report, "switch", deadline, app, at)
        picture(report, at, os.path.join(out_dir, f"refused-{lang}-sources.png"), deadline, app)
        if switch["themeStill"] != [stored_theme] or switch["themeStillSaid"] != REFUSED[lang][0]:
            problems.append("shown again, the panel no longer shows the stored theme and why")
        if switch["said"] != REFUSED[lang][1]:
            problems.append(f"Claude Code's row says {switch['said']!r}")
        if switch["why"] != WHY:
            problems.append(f"the reason under the row is {switch['why']!r}")
        if switch["checked"] is not True or REFUSED[lang][2] in switch["status"]:
            problems.append(f"the switch shows what was not stored: {switch}")
        if not switch["inSight"]:
            problems.append("the row's notice is cut off")
        if read_bytes(settings) != stored:
            problems.append("settings.json was written over")
        if problems:
            raise Failure(f"{lang}: " + "; ".join(problems))
        return f"{lang}: {theme['said']} / {switch['said']}"


def set_aside_run(app_path, template, out_dir, bus):
    folder = clean_data_dir()
    broken = b'{"welcomed": true, "theme": '
    with open(os.path.join(folder, "settings.json"), "wb") as f:
        f.write(broken)
    home, _ = claude_home("tallymere-set-aside-", "Current session: 30% used\\n")
    script = probe_file(template, out_dir, "aside")
    with panel_program(app_path, out_dir, "set-aside", script, home, bus,
                       DEADLINE_S) as (report, _, deadline, app):
        at, aside = step(report, "aside", deadline, app)
        picture(report, at, os.path.join(out_dir, "set-aside.png"), deadline, app)
        bad = os.path.join(folder, "settings.json.bad")
        if aside["said"] != SET_ASIDE or aside["path"] != bad or not aside["inSight"]:
            raise Failure(f"the notice of the file kept aside is not as it should be: {aside}")
        if read_bytes(bad) != broken:
            raise Failure("settings.json.bad does not hold the broken file")
        return aside["path"]


def user_values_lost(path, theme):
    """What the file at `path` lost of the user's settings (with the theme expected), as a
    text."""
    with open(path, encoding="utf-8") as f:
        held = json.load(f)
    want = dict(USER, theme=theme)
    lost = {k: held.get(k) for k, v in want.items() if held.get(k) != v}
    return f"settings.json lost the user's values: {lost}" if lost else ""


def spell_run(app_path, template, out_dir, bus):
    folder = clean_data_dir()
    home, _ = claude_home("tallymere-spell-", "Current session: 30% used\\n")
    share = os.path.join(home, "share")
    away = os.path.join(home, "share-away")
    os.mkdir(share)
    target = os.path.join(share, "settings.json")
    with open(target, "w", encoding="utf-8") as f:
        json.dump(USER, f)
    link = os.path.join(folder, "settings.json")
    os.symlink(target, link)
    script = probe_file(template, out_dir, "spell", "light", UNREADABLE["de"])
    with panel_program(app_path, out_dir, "spell", script, home, bus,
                       DEADLINE_S) as (report, item, deadline, app):
        at, _ = step(report, "ready", deadline, app)
        os.rename(share, away)
        at = hide_and_show(report, item, at, deadline, app)
        at, unread = step(report, "unread", deadline, app, at)
        picture(report, at, os.path.join(out_dir, "spell-unread.png"), deadline, app)
        problems = []
        if unread["said"] != UNREADABLE["de"]:
            problems.append(f"the General block says {unread['said']!r}")
        why = f"settings.json could not be read (it is a link to {target}, which is not there)"
        if unread["why"] != why:
            problems.append(f"the reason under it is {unread['why']!r}")
        if unread["lang"] != "de" or not unread["inSight"]:
            problems.append(f"the page is not as the user left it: {unread}")
        if os.path.exists(share):
            problems.append("a file was written where the folder that is away was")
        os.rename(away, share)
        at = hide_and_show(report, item, at, deadline, app)
        at, _ = step(report, "saved", deadline, app, at)
        if not os.path.islink(link):
            problems.append("the link at settings.json was replaced")
        if lost := user_values_lost(target, "light"):
            problems.append(lost)
        if problems:
            raise Failure("spell: " + "; ".join(problems))
        return f"a spell: {unread['said']} ({unread['why']})"


def startup_run(app_path, template, out_dir, bus):
    folder = clean_data_dir()
    settings = os.path.join(folder, "settings.json")
    home, _ = claude_home("tallymere-startup-", "Current session: 30% used\\n")
    share = os.path.join(home, "share")
    target = os.path.join(share, "settings.json")
    os.symlink(target, settings)
    script = probe_file(template, out_dir, "startup", "dark", UNREADABLE["en"])
    # A pass every two seconds: the panel reads the file again at each while it cannot.
    with panel_program(app_path, out_dir, "startup", script, home, bus, DEADLINE_S,
                       {"TALLYMERE_TEST_PASS_PERIOD_MS": "2000"}) as (report, _, deadline, app):
        at, unread = step(report, "unread", deadline, app)
        picture(report, at, os.path.join(out_dir, "startup-unread.png"), deadline, app)
        problems = []
        why = f"settings.json could not be read (it is a link to {target}, which is not there)"
        if unread["why"] != why:
            problems.append(f"the reason under the notice is {unread['why']!r}")
        if not unread["inSight"]:
            problems.append("the notice is cut off")
        if os.path.exists(share):
            problems.append("a file was written where the folder that is away was")
        # The folder comes whole, the user's settings in it.
        coming = os.path.join(home, "share-coming")
        os.mkdir(coming)
        with open(os.path.join(coming, "settings.json"), "w", encoding="utf-8") as f:
            json.dump(USER, f)
        os.rename(coming, share)
        at, _ = step(report, "read", deadline, app, at)
        picture(report, at, os.path.join(out_dir, "startup-read.png"), deadline, app)
        if not os.path.islink(settings):
            problems.append("the link at settings.json was replaced")
        if lost := user_values_lost(target, "dark"):
            problems.append(lost)
        if problems:
            raise Failure("start-up: " + "; ".join(problems))
        return f"at start-up: {unread['said']} ({unread['why']})"


def main():
    app_path, template, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    bus = dbus.SessionBus()
    try:
        lines = [refused_run(app_path, template, out_dir, lang, theme, bus)
                 for lang, theme in (("de", "dark"), ("fi", "light"))]
        lines.append("kept aside as " + set_aside_run(app_path, template, out_dir, bus))
        lines.append(spell_run(app_path, template, out_dir, bus))
        lines.append(startup_run(app_path, template, out_dir, bus))
    except Failure:
        return 1
    print("a refused save is said where the user acted and the controls show what is "
          "stored:\n  " + "\n  ".join(lines))
    print(f"pictures in {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
