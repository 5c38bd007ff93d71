"""Time scripts/sign-release on programs with many needed libraries.

    python3 bench/sign_release_bench.py [LABEL=]SCRIPT ... [--needed 1000,10000] [--runs 5]

For each count of needed libraries, makes a 64-bit x86_64 program of the shape the release
script reads: an ELF header, its program headers (PT_PHDR, PT_INTERP, a PT_LOAD that loads the
file and the PT_DYNAMIC of a dynamic section), the dynamic section with that many DT_NEEDED
entries (none a sanitizer runtime), their string table, and the version and kind marks of the
shipped program. Each SCRIPT (e.g. before=/tmp/old-sign-release after=scripts/sign-release)
signs it with a key made here by minisign (/usr/bin/minisign), from start to the printed
manifest, --runs times, the scripts taking turns within each round. Prints each run's wall time,
the median per script and count, and the machine's load average when the runs began and ended.
Nothing is asserted.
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


def program(needed):
    """An x86_64 program with `needed` DT_NEEDED entries, marked as the shipped program."""
    header, entry, count = 64, 56, 4
    loaded_at = 0x400000
    table_at = header + count * entry
    names = [f"libneeded{i}.so.1".encode() for i in range(needed)]
    places, table = [], bytearray(b"\0")
    for name in names:
        places.append(len(table))
        table += name + b"\0"
    section_at = (table_at + len(table) + 7) // 8 * 8
    section = bytearray()
    for place in places:
        section += struct.pack("<QQ", 1, place)  # DT_NEEDED
    section += struct.pack("<QQ", 5, loaded_at + table_at)  # DT_STRTAB
    section += struct.pack("<QQ", 10, len(table))  # DT_STRSZ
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
    parser.add_argument("--needed", default="1000,10000")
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
        for needed in (int(n) for n in args.needed.split(",")):
            package = os.path.join(work, f"tallymere-{needed}")
            with open(package, "wb") as f:
                f.write(program(needed))
            times = {label: [] for label, _ in scripts}
            for _ in range(args.runs):
                for label, script in scripts:
                    start = time.monotonic()
                    run = subprocess.run(
                        [script, "--secret-key", key, "--url", "https://example.org/t", package],
                        env={"PATH": "/usr/bin", "HOME": work}, capture_output=True, text=True,
                        check=False)
                    took = time.monotonic() - start
                    if run.returncode != 0:
                        print(f"{label}: {needed} needed: failed: {run.stderr.strip()}")
                        return 1
                    times[label].append(took)
                    print(f"{label}: {needed} needed: {took:.3f} s", flush=True)
            for label, taken in times.items():
                print(f"{label}: {needed} needed: median of {len(taken)}: "
                      f"{statistics.median(taken):.3f} s")
        print(f"load average at the end: {loadavg()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
