"""Extracts the MIDI music lumps from a WAD file.

A WAD file starts with a 12-byte header ("IWAD" or "PWAD", int32 lump count, int32 directory offset);
the directory holds 16 bytes per lump (int32 offset, int32 size, 8-byte zero-padded name). Music lumps
are named D_*; the ones that start with a standard MIDI header ("MThd") are written out as .mid files.
Lumps in other formats are skipped and counted.
"""

import os
import struct
import sys


class WadError(Exception):
    pass


def read_lumps(path):
    """Yields (name, bytes) for every lump of the WAD file at `path`; raises WadError on a damaged file."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] not in (b"IWAD", b"PWAD"):
        raise WadError(f"{path}: not a WAD file")
    count, directory = struct.unpack_from("<ii", data, 4)
    if count < 0 or directory < 12 or directory + 16 * count > len(data):
        raise WadError(f"{path}: directory outside the file")
    for i in range(count):
        offset, size, raw_name = struct.unpack_from("<ii8s", data, directory + 16 * i)
        name = raw_name.split(b"\0", 1)[0].decode("ascii", "replace")
        if size < 0 or offset < 0 or offset + size > len(data):
            raise WadError(f"{path}: lump {name} outside the file")
        yield name, data[offset:offset + size]


def extract_midi(wad_path, out_dir, prefix):
    """Writes every MIDI music lump of `wad_path` to out_dir/<prefix>_<lump>.mid.
    Returns (written paths, number of music lumps skipped because they are not MIDI)."""
    os.makedirs(out_dir, exist_ok=True)
    written, skipped = [], 0
    for name, body in read_lumps(wad_path):
        if not name.upper().startswith("D_"):
            continue
        if body[:4] != b"MThd":
            skipped += 1
            continue
        safe = "".join(c if c.isalnum() or c == "_" else "_" for c in name.lower())
        path = os.path.join(out_dir, f"{prefix}_{safe}.mid")
        with open(path, "wb") as f:
            f.write(body)
        written.append(path)
    return written, skipped


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: wadlumps.py <file.wad> <out-dir>")
    paths, skipped = extract_midi(sys.argv[1], sys.argv[2], os.path.splitext(os.path.basename(sys.argv[1]))[0])
    print(f"{len(paths)} MIDI lumps written, {skipped} non-MIDI music lumps skipped")
