"""What the program benchmarks share: the real program with a stand-in for every one of its
fourteen sources (the same stand-ins as tests/smoke/all_sources.py: the fake tools on PATH, the
fake Antigravity language server, a JetBrains quota file, loopback servers for the keyed
providers and Manus, their keys in the session's keyring), and readings of a process's CPU
time and memory from /proc. Runs inside scripts/with-desktop.
"""

import contextlib
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
sys.path[:0] = [os.path.join(ROOT, "tests", "smoke")]
import all_sources  # noqa: E402
from all_sources import (ANTIGRAVITY_TOKEN, FIXTURES, KEYS, Handler, ManusHandler,  # noqa: E402
                         certificate, home_prepare, keys_store, serve, write)
from smoke_support import proc_table, proc_table_show  # noqa: E402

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
    for child in children(pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                if b"WebProcess" in f.read():
                    return child
        except OSError:
            continue
    return None


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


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
    write(os.path.join(data_home, "com.kestrelwick.ombrisca", "settings.json"),
          json.dumps({"welcomed": True}) + "\n")
    home_prepare(home, config_home)
    keys_store()
    cert, key = certificate(work)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    keyed = serve(Handler, context)
    manus = serve(ManusHandler)
    # The program's process table lists the language server started below, and no other.
    procs = proc_table()
    env = dict(os.environ, HOME=home, TZ="UTC", XDG_DATA_HOME=data_home,
               XDG_CONFIG_HOME=config_home,
               PATH=os.path.join(FIXTURES, "bin") + os.pathsep + "/usr/bin:/bin",
               TALLYMERE_TEST_KEYED_BASE=f"https://127.0.0.1:{keyed.server_address[1]}",
               TALLYMERE_TEST_KEYED_TRUST=cert,
               TALLYMERE_TEST_MANUS_BASE=f"http://127.0.0.1:{manus.server_address[1]}",
               TALLYMERE_TEST_PROC_ROOT=procs)
    env.update(extra_env or {})
    log = open(log_path, "w", encoding="utf-8")
    # The program waits on its standard input until the language server, which serves only
    # the program's process, is up; `exec` keeps the process id.
    app = subprocess.Popen(["/bin/sh", "-c", 'read _ && exec "$0"', app_path], env=env,
                           stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
    server = None
    try:
        server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(FIXTURES, "bin", "language-server-fake"),
             "--launch", "--csrf_token", ANTIGRAVITY_TOKEN, "--ports", "2", "--hub", "0",
             "--cert", cert, "--key", key, "--owner", str(app.pid),
             "--log", os.path.join(work, "language-server.jsonl")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin"},
            start_new_session=True)
        ready = server.stdout.readline()
        if not ready.strip():
            raise RuntimeError("the fake language server did not start")
        proc_table_show(procs, json.loads(ready)["pid"])
        app.stdin.write(b"go\n")
        app.stdin.close()
        app.bench_env = env
        yield app, work
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait(timeout=10)
        if server is not None and server.poll() is None:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait(timeout=10)
        log.close()
        keyed.shutdown()
        manus.shutdown()
        for service, user, _ in KEYS:
            subprocess.run(["secret-tool", "clear", "service", service, "user", user],
                           capture_output=True, timeout=20)
        shutil.rmtree(work, ignore_errors=True)


__all__ = ["all_sources", "program", "cpu_ms", "thread_cpu_ms", "rss_mb", "web_process",
           "load_average", "median", "children"]
