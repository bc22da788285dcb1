"""Edits a stopped Wine prefix's system.reg where the harness stands in for
what Windows would do (Wine's service manager writes its in-memory copy back
on any change, so these edits are made only while the server is stopped).

For each of our drivers' service keys, the ImagePath the installer wrote must
be exactly the relative form it writes on every Windows; it is rewritten to
the \\SystemRoot\\ form, which Wine 8's driver host can load. Values Wine adds
to a driver's key that Windows would not are removed after checking that
they hold Wine's own default (the installer asks for no account)."""

import re

_SECTION = re.compile(r"^\[(.*)\](?: \d+)?$")
_IMAGE_PATH = re.compile(r'^"ImagePath"=(str\(2\):)?"(.*)"$', re.I)


def _unescape(text):
    return text.replace("\\\\", "\\")


def _escape(text):
    return text.replace("\\", "\\\\")


class SystemRegNormaliser:
    def __init__(self, drivers, declared):
        """drivers: {service name: relative ImagePath the installer writes};
        declared: the divergences of the scenario data, by id."""
        self.drivers = {name.lower(): path for name, path in drivers.items()}
        self.declared = declared
        self.counts = {}
        self.failures = []

    def _count(self, divergence):
        if divergence not in self.declared:
            raise KeyError("undeclared divergence " + divergence)
        self.counts[divergence] = self.counts.get(divergence, 0) + 1

    def rewrite(self, system_reg):
        with open(system_reg, "r", encoding="utf-8", errors="surrogateescape", newline="") as handle:
            lines = handle.read().split("\n")
        made = []
        out = []
        service = None
        prefix = "system\\\\currentcontrolset\\\\services\\\\"
        for line in lines:
            section = _SECTION.match(line.rstrip("\r"))
            if section:
                name = section.group(1).lower()
                service = None
                if name.startswith(prefix) and name[len(prefix):] in self.drivers:
                    service = name[len(prefix):]
                out.append(line)
                continue
            if service is not None:
                bare = line.rstrip("\r")
                image = _IMAGE_PATH.match(bare)
                written = self.drivers[service]
                rewritten = "\\SystemRoot\\" + written
                if image:
                    value = _unescape(image.group(2))
                    if value == written:
                        out.append('"ImagePath"=%s"%s"' % (image.group(1) or "", _escape(rewritten)))
                        self._count("wine-relative-imagepath")
                        made.append("%s ImagePath %s -> %s" % (service, written, rewritten))
                        continue
                    if value != rewritten:
                        self.failures.append("%s: ImagePath is %r, not the installer's %r" % (service, value, written))
                if bare.lower().startswith('"objectname"='):
                    if bare.lower() != '"objectname"="localsystem"':
                        self.failures.append("%s: ObjectName %s is not Wine's default" % (service, bare))
                    self._count("wine-driver-objectname")
                    made.append("%s ObjectName removed" % service)
                    continue
                if bare.lower().startswith('"preshutdowntimeout"='):
                    self._count("wine-preshutdown-timeout")
                    made.append("%s PreshutdownTimeout removed" % service)
                    continue
            out.append(line)
        with open(system_reg, "w", encoding="utf-8", errors="surrogateescape", newline="") as handle:
            handle.write("\n".join(out))
        return made
