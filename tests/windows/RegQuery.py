"""Reads the text that `reg query KEY /s` prints (Windows, Wine's reg.exe and
winsim's CLI print the same layout) into {key: {value name: (type, data)}}.
Key paths and value names are compared without letter case, as the registry
does, so both are kept lower-cased; data stays as printed."""

import re

_VALUE = re.compile(r"^ {4}(.*?) {4}(REG_[A-Z_]+)(?: {4}(.*))?$")


def parse(text):
    keys = {}
    current = None
    for raw in text.splitlines():
        line = raw.rstrip("\r\n")
        if line.upper().startswith("HKEY_"):
            current = canonical_key(line.strip())
            keys.setdefault(current, {})
            continue
        match = _VALUE.match(line)
        if match and current is not None:
            name, kind, data = match.group(1), match.group(2), match.group(3) or ""
            if name == "(Default)":
                name = ""
            keys[current][name.lower()] = (kind, data.strip())
    return keys


def canonical_key(path):
    """HKLM\\... and HKEY_LOCAL_MACHINE\\... alike, lower-cased."""
    path = path.strip().rstrip("\\")
    if path.upper().startswith("HKLM\\"):
        path = "HKEY_LOCAL_MACHINE\\" + path[5:]
    return path.lower()
