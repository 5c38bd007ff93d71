"""Time scripts/sign-release on programs with many needed libraries.

    python3 bench/sign_release_bench.py [LABEL=]SCRIPT ... [--needed 1000,100000x5000,4194304e]
                                        [--runs 5]

For each case of --needed, makes a 64-bit x86_64 program of the shape the release script reads:
an ELF header, its program headers (PT_PHDR, PT_INTERP, a PT_LOAD that loads the file and the
PT_DYNAMIC of a dynamic section), the dynamic section with that many DT_NEEDED entries (none a
sanitizer runtime), their string table, and the version and kind marks of the shipped program.
A case N names N libraries of names of their own; a case NxL has all N entries name one string
of L bytes with no zero byte in it (100000x5000 is a file of 1.6 MB, a hostile one); a case Ne
names one library and then holds N entries of another kind (DT_DEBUG) and no DT_NULL, so that
nothing ends the section but its size (4194304e is a section of 64 MB, a hostile one). Each
SCRIPT (e.g. before=/tmp/old-sign-release after=scripts/sign-release) is run on it with a key
made here by minisign (/usr/bin/minisign), from start to the printed manifest or the refusal,
--runs times, the scripts taking turns within each round. Prints each run's wall time, peak
memory (the largest resident set of the script's processes) and outcome (signed, or the
refusal), the median time per script and case, and the machine's load average when the runs
began and ended. Nothing is asserted.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

MINISIGN = "/usr/bin/minisign"


def program(needed, name_size=0, endless=0):
    """An x86_64 program with `needed` DT_NEEDED entries, marked as the shipped program: each
    naming a library of its own, or, given a name size, all naming one name of that size; given
    `endless`, that many DT_DEBUG entries follow them and no DT_NULL."""
    header, entry, count = 64, 56, 4
    loaded_at = 0x400000
    table_at = header + count * entry
    if name_size:
        table = bytearray(b"\0" + b"x" * name_size)
        places = [1] * needed
    else:
        places, table = [], bytearray(b"\0")
        for name in (f"libneeded{i}.so.1".encode() for i in range(needed)):
            places.append(len(table))
            table += name + b"\0"
    section_at = (table_at + len(table) + 7) // 8 * 8
    section = bytearray()
    for place in places:
        section += struct.pack("<QQ", 1, place)  # DT_NEEDED
    section += struct.pack("<QQ", 5, loaded_at + table_at)  # DT_STRTAB
    section += struct.pack("<QQ", 10, len(table))  # DT_STRSZ
    if endless:
        section += struct.pack("<QQ", 21, 0) * endless  # DT_DEBUG
    else:
        section += struct.pack("<QQ", 0, 0)  # DT_NULL
    end = section_at + len(section)

    def program_header(kind, offset, address, size):
        return struct.pack("<IIQQQQQQ", kind, 4, offset, address, address, size, size, 8)

    data = bytearray(b"\x7fELF" + bytes([2, 1, 1]) + bytes(9))
    data += struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, header, 0, 0, header, entry, count, 0,
                        0, 0)
    data += program_header(6, header, loaded_at + header, count * entry)  # PT_PHDR
    data += program_header(3, 0, 0, 0)  # PT_INTERP
    data += program_header(1, 0, loaded_at, end)  # PT_LOAD
    data += program_header(2, section_at, loaded_at + section_at, len(section))  # PT_DYNAMIC
    data += table
    data += bytes(section_at - len(data))
    data += section
    # The words and what follows them meet only here, so this file carries no mark.
    data += b"\0" + b"tallymere-version" + b":1.0.38\0"
    data += b"\0" + b"tallymere-program" + b":shipped\0"
    return bytes(data)


def loadavg():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scripts", nargs="+", metavar="[LABEL=]SCRIPT")
    parser.add_argument("--needed", default="1000,100000x5000,4194304e")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    scripts = []
    for given in args.scripts:
        label, _, path = given.rpartition("=")
        scripts.append((label or path, os.path.abspath(path)))
    work = tempfile.mkdtemp(prefix="sign-release-bench-")
    try:
        key = os.path.join(work, "key")
        subprocess.run([MINISIGN, "-G", "-W", "-p", key + ".pub", "-s", key], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"load average at the start: {loadavg()}")
        for case in args.needed.split(","):
            package = os.path.join(work, f"tallymere-{case}")
            with open(package, "wb") as f:
                if case.endswith("e"):
                    f.write(program(1, endless=int(case[:-1])))
                else:
                    needed, _, name_size = case.partition("x")
                    f.write(program(int(needed), int(name_size or 0)))
            times = {label: [] for label, _ in scripts}
            for _ in range(args.runs):
                for label, script in scripts:
                    start = time.monotonic()
                    run = subprocess.Popen(
                        [script, "--secret-key", key, "--url", "https://example.org/t", package],
                        env={"PATH": "/usr/bin", "HOME": work}, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, text=True)
                    err = run.stderr.read()
                    run.stderr.close()
                    # wait4 reports the largest resident set of the script and of every process
                    # it waited for (bash's own, python's).
                    _, status, usage = os.wait4(run.pid, 0)
                    took = time.monotonic() - start
                    run.returncode = os.waitstatus_to_exitcode(status)
                    outcome = "signed" if run.returncode == 0 else f"refused: {err.strip()}"
                    times[label].append(took)
                    print(f"{label}: {case}: {took:.3f} s, peak {usage.ru_maxrss / 1024:.0f} MB, "
                          f"{outcome}", flush=True)
            for label, taken in times.items():
                print(f"{label}: {case}: median of {len(taken)}: "
                      f"{statistics.median(taken):.3f} s")
        print(f"load average at the end: {loadavg()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
