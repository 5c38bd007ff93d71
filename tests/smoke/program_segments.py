"""Checks that each program the build made can be loaded as it is laid out:

    python3 tests/smoke/program_segments.py PROGRAM [PROGRAM ...]

The part of a program that the loader makes read-only once it has relocated it (its
PT_GNU_RELRO segment) must begin within one of the segments the loader maps (PT_LOAD) and end
within that segment's last page. Where it begins outside them, the loader asks to protect
memory that may never have been mapped: the program fails at every start with "cannot apply
additional memory protection after relocation", or starts only because that part happens to
share a page with mapped memory, until a change moves it. Prints one line for each program
that is not so laid out, and exits 1 if there is one.
"""

import struct
import sys

PT_LOAD = 1
PT_GNU_RELRO = 0x6474E552
PAGE = 4096


def segments(path):
    """The program's segments as (type, virtual address, size in memory)."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:4] != b"\x7fELF":
            raise ValueError("not an ELF file")
        wide = head[4] == 2
        order = "<" if head[5] == 1 else ">"
        if wide:
            phoff, = struct.unpack_from(order + "Q", head, 32)
            phentsize, phnum = struct.unpack_from(order + "HH", head, 54)
        else:
            phoff, = struct.unpack_from(order + "I", head, 28)
            phentsize, phnum = struct.unpack_from(order + "HH", head, 42)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    out = []
    for i in range(phnum):
        entry = table[i * phentsize:(i + 1) * phentsize]
        if wide:
            kind, _, _, vaddr, _, _, memsz, _ = struct.unpack_from(order + "IIQQQQQQ", entry)
        else:
            kind, _, vaddr, _, _, memsz, _, _ = struct.unpack_from(order + "IIIIIIII", entry)
        out.append((kind, vaddr, memsz))
    return out


def faults(path):
    """What is wrong with the program's layout; nothing when it loads as it is laid out."""
    found = []
    segs = segments(path)
    loads = [(vaddr, vaddr + size) for kind, vaddr, size in segs if kind == PT_LOAD]
    for kind, vaddr, size in segs:
        if kind != PT_GNU_RELRO or size == 0:
            continue
        # The loader protects whole pages; a linker may round the part's end up to its page.
        if not any(start <= vaddr < end and vaddr + size <= -(-end // PAGE) * PAGE
                   for start, end in loads):
            found.append(f"its read-only-after-relocation part {vaddr:#x}-{vaddr + size:#x} is "
                         "not within one of the mapped segments "
                         + ", ".join(f"{start:#x}-{end:#x}" for start, end in loads))
    return found


def main(paths):
    bad = 0
    for path in paths:
        try:
            found = faults(path)
        except (OSError, ValueError, struct.error) as e:
            found = [f"cannot be read ({e})"]
        for fault in found:
            print(f"{path}: {fault}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
