"""The scenarios' platform on winsim: a machine folder, the host installer
(which reads its payload from the program file at its module path, as the
Windows build does), the winsim CLI for restarts and queries, and the host
build of the device probe."""

import os
import re
import subprocess

import HostPaths

_EXIT = re.compile(r"^exit code: (-?\d+) ", re.M)


class WinsimBackend:
    name = "winsim"

    def __init__(self, tools, folder, bitness):
        self.tools = tools
        self.folder = folder
        self.bitness = bitness

    def _cli(self, *words, check=True):
        result = subprocess.run([self.tools.winsim_cli] + list(words), capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("winsim %s failed (%d): %s%s" % (" ".join(words), result.returncode,
                                                                  result.stdout, result.stderr))
        return result

    def start(self):
        self._cli("new", self.folder)
        self._cli("process", self.folder, "--bitness", str(self.bitness))

    def close(self):
        pass

    def place(self, windows_path, program):
        """Puts the program file (for winsim: the payload-bearing image of
        the host installer) at the path."""
        self._cli("put", self.folder, windows_path, "--from", program.winsim_image)

    def run(self, windows_path, arguments):
        self._cli("process", self.folder, "--module", windows_path, "--bitness", str(self.bitness))
        env = dict(os.environ, WINSIM_MACHINE=self.folder)
        result = subprocess.run([self.tools.host_installer] + arguments, capture_output=True, text=True, env=env)
        found = _EXIT.search(result.stdout)
        if not found:
            raise RuntimeError("the host installer printed no exit code: %s%s" % (result.stdout, result.stderr))
        return int(found.group(1))

    def restart(self):
        self._cli("reboot", self.folder)
        return []

    def collect(self, keys, services):
        """The texts of `reg query KEY /s` (None for a missing key), of
        `sc query NAME` (None for a missing service) and of the device probe."""
        return self.reg_query(keys), self.sc_query(services), self.probe()

    def reg_query(self, keys):
        """{key: `reg query KEY /s` text, or None when the key is missing}."""
        texts = {}
        for key in keys:
            result = self._cli("reg", "query", self.folder, key, "/s", check=False)
            texts[key] = result.stdout if result.returncode == 0 else None
        return texts

    def sc_query(self, names):
        texts = {}
        for name in names:
            result = self._cli("sc", "query", self.folder, name, check=False)
            texts[name] = result.stdout if result.returncode == 0 else None
        return texts

    def add_value(self, key, name, kind, data):
        self._cli("reg", "add", self.folder, key, "/v", name, "/t", kind, "/d", data)

    def delete_key(self, key):
        self._cli("reg", "delete", self.folder, key)

    def time_noop(self, windows_path, arguments):
        """Timing is measured under Wine only."""
        return None

    def file_bytes(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        return HostPaths.read(os.path.join(self.folder, "drives", drive.upper()), rest)

    def probe(self):
        env = dict(os.environ, WINSIM_MACHINE=self.folder)
        result = subprocess.run([self.tools.host_probe], capture_output=True, text=True, env=env)
        if result.returncode != 0:
            raise RuntimeError("device probe failed: %s" % result.stderr)
        return result.stdout
