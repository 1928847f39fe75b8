#!/usr/bin/env python3
"""How a file sits in the page cache: the share of its pages in 4 KiB pages
and the largest folios. Needs /proc/kpageflags (root); says so otherwise.

usage: page-cache.py FILE..."""
import collections, ctypes, mmap, os, struct, sys

KPF_HEAD, KPF_TAIL = 1 << 15, 1 << 16
libc = ctypes.CDLL(None, use_errno=True)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                      ctypes.c_int, ctypes.c_long]
libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]


def describe(path):
    size = os.stat(path).st_size
    page = mmap.PAGESIZE
    n = (size + page - 1) // page
    fd = os.open(path, os.O_RDONLY)
    base = libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, fd, 0)
    os.close(fd)
    if base in (None, ctypes.c_void_p(-1).value):
        return f"{path}: cannot be mapped"
    try:
        view = (ctypes.c_char * size).from_address(base)
        for i in range(n):  # fault every page in (read from the cache, or from disk)
            view[i * page]
        with open("/proc/self/pagemap", "rb") as pm, open("/proc/kpageflags", "rb") as kf:
            pm.seek(base // page * 8)
            entries = struct.unpack(f"{n}Q", pm.read(8 * n))
            small, folios, run = 0, collections.Counter(), 0
            for e in entries:
                kf.seek((e & ((1 << 55) - 1)) * 8)
                flags = struct.unpack("Q", kf.read(8))[0]
                if flags & KPF_TAIL:
                    run += 1
                    continue
                if run:
                    folios[run] += 1
                run = 1 if flags & KPF_HEAD else 0
                small += 0 if run else 1
            if run:
                folios[run] += 1
    finally:
        libc.munmap(base, size)
    top = sorted(folios.items(), key=lambda kv: -kv[0] * kv[1])[:3]
    shares = ", ".join(f"{k * page // 1024} KiB folios x {v}" for k, v in top) or "none"
    return f"{path}: {100 * small / n:.0f} % of {n} pages in 4 KiB pages; largest folios: {shares}"


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if not os.access("/proc/kpageflags", os.R_OK):
        print("page cache: /proc/kpageflags is not readable (not root); folio sizes not shown")
        sys.exit(0)
    for p in sys.argv[1:]:
        print("page cache:", describe(p))
