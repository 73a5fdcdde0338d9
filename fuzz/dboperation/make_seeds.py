#!/usr/bin/env python3
"""Writes the seed archives of unzip_fuzzer into corpus/unzip_fuzzer/."""
import io
import os
import stat
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "unzip_fuzzer")
FIXED = (1980, 1, 1, 0, 0, 0)  # the same bytes on every run


def entry(name, data, mode=stat.S_IFREG | 0o600, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED)
    info.create_system = 3  # Unix: the mode is in the high bits
    info.external_attr = mode << 16
    info.compress_type = method
    return info, data


def archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for info, data in entries:
            z.writestr(info, data)
    return buffer.getvalue()


SEEDS = {
    "plain.zip": [entry("Entity", b"SQLite format 3\0" + b"\0" * 48),
                  entry("Setup.xml", b"<Setup/>")],
    "stored.zip": [entry("System", b"system", method=zipfile.ZIP_STORED),
                   entry("map.jpg", b"\xff\xd8\xff", method=zipfile.ZIP_STORED)],
    "traversal.zip": [entry("../escape", b"x"), entry("/tmp/absolute", b"x"),
                      entry("..", b"x"), entry("Entity", b"e")],
    "link.zip": [entry("Entity", b"/etc/passwd", mode=stat.S_IFLNK | 0o777)],
    "folders.zip": [entry("sub/", b"", mode=stat.S_IFDIR | 0o700, method=zipfile.ZIP_STORED),
                    entry("sub/Entity", b"e")],
    "empty.zip": [],
}

os.makedirs(OUT, exist_ok=True)
for name, entries in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(archive(entries))
