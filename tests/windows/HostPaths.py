"""Finds the host file behind a Windows path in a tree of folders whose names
may differ in letter case from the path (a Wine prefix's drive_c, a winsim
machine's drives/C), as Windows compares names."""

import os


def resolve(root, windows_relative):
    """The host path of `windows_relative` (backslash-separated, no drive)
    under root, or None when a part is missing."""
    current = root
    for part in [p for p in windows_relative.split("\\") if p]:
        try:
            names = os.listdir(current)
        except OSError:
            return None
        match = next((n for n in names if n.lower() == part.lower()), None)
        if match is None:
            return None
        current = os.path.join(current, match)
    return current


def resolve_for_writing(root, windows_relative):
    """The host path where `windows_relative` is (or would be) stored: the
    existing folders reused whatever their case, missing ones made."""
    current = root
    parts = [p for p in windows_relative.split("\\") if p]
    for index, part in enumerate(parts):
        names = os.listdir(current) if os.path.isdir(current) else []
        match = next((n for n in names if n.lower() == part.lower()), None)
        current = os.path.join(current, match or part)
        if index < len(parts) - 1 and not os.path.isdir(current):
            os.makedirs(current)
    return current


def read(root, windows_relative):
    path = resolve(root, windows_relative)
    if path is None or not os.path.isfile(path):
        return None
    with open(path, "rb") as handle:
        return handle.read()
