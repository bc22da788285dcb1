"""The normalised state a scenario step is judged by, the same on every
platform: a flat map from a short name to a printed value.

  exit                          the installer's full exit code
  key:<path>                    "present" for each of our registry keys
  reg:<path>:<value>            "<type> <data>" (paths below ...\\Services)
  service:<name>                the service's state, or "absent"
  file:<path>                   a component file's version, or "absent"
  device:<driver>               what the driver's own control device says
"""

import re

import PeVersion
import RegQuery

SERVICES_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services"
_STATE = re.compile(r"STATE\s*:\s*\d+\s+(\w+)")


def read(backend, layout):
    keys = [SERVICES_KEY + "\\" + key for key in layout["registry_keys"]]
    reg_texts, sc_texts, probe_text = backend.collect(keys, layout["services"])
    state = {}
    prefix = RegQuery.canonical_key(SERVICES_KEY) + "\\"
    for key in keys:
        text = reg_texts.get(key)
        if not text:
            continue
        for path, values in RegQuery.parse(text).items():
            short = path[len(prefix):] if path.startswith(prefix) else path
            state["key:" + short] = "present"
            for name, (kind, data) in values.items():
                state["reg:%s:%s" % (short, name)] = "%s %s" % (kind, data)
    for name in layout["services"]:
        found = _STATE.search(sc_texts.get(name) or "")
        state["service:" + name] = found.group(1) if found else "absent"
    for path in layout["files"]:
        data = backend.file_bytes("C:\\Windows\\" + path)
        if data is None:
            state["file:" + path.lower()] = "absent"
        else:
            state["file:" + path.lower()] = PeVersion.file_version(data) or "no version"
    for line in probe_text.splitlines():
        words = line.split(None, 1)
        if len(words) == 2:
            state["device:" + words[0]] = words[1].strip()
    for driver in layout["drivers"]:
        state.setdefault("device:" + driver, "no answer")
    return state
