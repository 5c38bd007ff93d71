"""What the program benchmarks share: the real program with a stand-in for every one of its
fourteen sources (the same stand-ins as tests/smoke/all_sources.py: the fake tools on PATH, the
fake Antigravity language server, a JetBrains quota file, loopback servers for the keyed
providers and Manus, their keys in the session's keyring), and readings of a process's CPU
time and memory from /proc. Runs inside scripts/with-desktop.
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
sys.path[:0] = [os.path.join(ROOT, "tests", "smoke")]
from all_sources import FIXTURES, stand_ins_running  # noqa: E402
from smoke_support import web_processes  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])


def cpu_ms(pid):
    """User and system CPU time of a process (all its threads) in milliseconds, None when gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS
    except OSError:
        return None


def thread_cpu_ms(pid):
    """{thread name: CPU ms} summed over the process's threads of each name."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat", encoding="ascii") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        out[name] = out.get(name, 0.0) + (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS
    return out


def rss_mb(pid, key="VmRSS"):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def web_process(pid):
    """The WebKit web process of a program (a child of it), or None."""
    found = web_processes(pid)
    return found[0] if found else None


def slow_fsync_shim(work):
    """Builds bench/slow_fsync_shim.c in the folder `work`: the path of the library, for
    LD_PRELOAD (each fsync of the folders it names takes longer)."""
    shim = os.path.join(work, "slow_fsync.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                    os.path.join(BENCH, "slow_fsync_shim.c"), "-ldl"], check=True)
    return shim


def median(values):
    v = sorted(values)
    n = len(v)
    if n == 0:
        return None
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


@contextlib.contextmanager
def program(app_path, extra_env=None, log_path=os.devnull):
    """The program started with every source's stand-in; yields (process, work folder).
    The panel starts hidden (a settings file exists). The stand-ins and the keys go when the
    block ends. Each run sees only its own language server, so runs may go side by side."""
    work = tempfile.mkdtemp(prefix="tallymere-bench-")
    home = os.path.join(work, "home")
    data_home = os.path.join(work, "data")
    config_home = os.path.join(work, "config")
    for d in (home, data_home, config_home):
        os.makedirs(d)

    def env_of(stand_ins):
        env = dict(os.environ, **stand_ins, XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home,
                   PATH=os.path.join(FIXTURES, "bin") + os.pathsep + "/usr/bin:/bin")
        env.update(extra_env or {})
        return env

    try:
        with stand_ins_running(app_path, work, home, config_home, data_home, env_of, log_path,
                               os.path.join(work, "language-server.jsonl")) as app:
            yield app, work
    finally:
        shutil.rmtree(work, ignore_errors=True)


__all__ = ["all_sources", "program", "cpu_ms", "thread_cpu_ms", "rss_mb", "web_process",
           "load_average", "median"]
