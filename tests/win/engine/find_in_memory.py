"""Finds secrets in the memory of running processes.

    find_in_memory.py SECRETS PID...

SECRETS is a comma-separated list of secrets, each as the hexadecimal text
of its bytes with every byte xor-ed with 0x5A, so that the command line
holds none of them. Prints one line for every place a secret is found in a
writable mapping of a process: the secret's index, the process, the
address and the mapping's name; nothing when none is anywhere. A process
that is gone, or a mapping that cannot be read, is skipped. Only the pages
a process holds (in memory or swapped out) are read: the engine reserves
mappings of many gigabytes and touches little of them."""
import os
import re
import sys

PAGE = os.sysconf("SC_PAGE_SIZE")
CHUNK = 16 << 20
# The pages whose entries of the page map are read at once.
BLOCK = (1 << 30) // PAGE
MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
# Of an entry's top byte, the bits that say the page is present or swapped.
HELD = bytes(1 if byte & 0xC0 else 0 for byte in range(256))


def secrets(text):
    return [bytes(b ^ 0x5A for b in bytes.fromhex(s)) for s in text.split(",") if s]


def mappings(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            match = MAPPING.match(line)
            if match and match.group(3).startswith("rw"):
                yield int(match.group(1), 16), int(match.group(2), 16), match.group(4)


def held_runs(pagemap, start, end):
    """The runs of held pages in [start, end), as address ranges."""
    pending = None
    for first in range(start // PAGE, end // PAGE, BLOCK):
        count = min(BLOCK, end // PAGE - first)
        pagemap.seek(first * 8)
        marks = pagemap.read(count * 8)[7::8].translate(HELD)
        for run in re.finditer(rb"\x01+", marks):
            low, high = (first + run.start()) * PAGE, (first + run.end()) * PAGE
            if pending and pending[1] == low:
                pending = (pending[0], high)
                continue
            if pending:
                yield pending
            pending = (low, high)
    if pending:
        yield pending


def places(memory, start, end, needle):
    """Addresses of `needle` in [start, end), found across chunk ends too."""
    overlap = len(needle) - 1
    at = start
    tail = b""
    while at < end:
        try:
            memory.seek(at)
            data = tail + memory.read(min(CHUNK, end - at))
        except (OSError, ValueError, OverflowError):
            return
        base = at - len(tail)
        found = data.find(needle)
        while found >= 0:
            yield base + found
            found = data.find(needle, found + 1)
        tail = data[-overlap:] if overlap else b""
        at += CHUNK


def search(pid, needles):
    try:
        memory = open(f"/proc/{pid}/mem", "rb", buffering=0)
        pagemap = open(f"/proc/{pid}/pagemap", "rb", buffering=0)
        regions = list(mappings(pid))
    except OSError:
        return
    with memory, pagemap:
        for start, end, name in regions:
            for low, high in held_runs(pagemap, start, end):
                for index, needle in enumerate(needles):
                    for address in places(memory, low, high, needle):
                        print(index, pid, hex(address), name or "[anonymous]")


def main():
    needles = secrets(sys.argv[1])
    for pid in sys.argv[2:]:
        search(pid, needles)


if __name__ == "__main__":
    main()
