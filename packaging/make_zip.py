#!/usr/bin/python3
"""Writes a reproducible zip: the same files give the same bytes.

    make_zip.py OUT.zip EPOCH FOLDER FILE...

Each FILE is stored as FOLDER/its base name (a FILE given as NAME=PATH as
FOLDER/NAME, NAME holding a subfolder where it has one), entries sorted by name, every
entry stamped with EPOCH (seconds since 1970, taken as UTC) instead of the
file's own time, as a plain file readable by all, with no extra fields.
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 5:
        print("usage: make_zip.py OUT.zip EPOCH FOLDER FILE...", file=sys.stderr)
        return 2
    out, epoch, folder, files = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    # DOS time stamps start in 1980 and have a resolution of two seconds.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    named = (file.split("=", 1) if "=" in file else (os.path.basename(file), file) for file in files)
    entries = sorted((f"{folder}/{name}", path) for name, path in named)
    with zipfile.ZipFile(out, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so the permissions below are read
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())
