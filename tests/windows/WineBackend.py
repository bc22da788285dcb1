"""The scenarios' platform under Wine: a fresh prefix with one wineserver kept
alive across the steps (a driver stays loaded only while its server runs),
programs started from a batch file whose output goes to files (services
started from a process inherit its pipes and would keep them open), the full
32-bit exit code read from cmd's %errorlevel% (the shell sees it modulo 256),
and a restart that is the server's end and a boot."""

import os
import shutil
import statistics
import subprocess
import time

import HostPaths

_QUERY_DIR = "C:\\qmtest"


class WineBackend:
    name = "wine"

    def __init__(self, tools, prefix, normaliser):
        self.tools = tools
        self.prefix = prefix
        self.normaliser = normaliser
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
        self.log = open(os.path.join(os.path.dirname(prefix), os.path.basename(prefix) + ".log"), "ab")

    # -- the server and the prefix ------------------------------------------------

    def _server(self, *flags):
        subprocess.run([self.tools.wineserver] + list(flags), env=self.env, stdout=self.log, stderr=self.log,
                       stdin=subprocess.DEVNULL, check=False)

    def _wine(self, *words, timeout=300):
        return subprocess.run([self.tools.wine] + list(words), env=self.env, stdout=self.log, stderr=self.log,
                              stdin=subprocess.DEVNULL, timeout=timeout, check=False).returncode

    def start(self):
        """Boots the prefix (an initialised one: see WinePrefixTemplate)."""
        self._server("-p")
        self._wine("wineboot")
        os.makedirs(self._host(_QUERY_DIR), exist_ok=True)

    def close(self):
        self._server("-k")
        self._server("-w")
        self.log.close()

    def _host(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        root = os.path.join(self.prefix, "drive_%s" % drive.lower())
        return HostPaths.resolve_for_writing(root, rest)

    # -- programs -----------------------------------------------------------------

    def _batch(self, lines, timeout=300):
        """Runs cmd lines from a batch file in the prefix; their output goes
        to files named by the lines themselves."""
        path = self._host(_QUERY_DIR + "\\steps.bat")
        with open(path, "w", newline="\r\n") as handle:
            handle.write("@echo off\n")
            for line in lines:
                handle.write(line + "\n")
        self._wine("cmd", "/c", _QUERY_DIR + "\\steps.bat", timeout=timeout)

    def _checked_batch(self, lines, outputs):
        """Runs the lines, each followed by a record of its errorlevel, and
        answers those levels. Under load Wine's cmd now and then fails to
        start a program at all (errorlevel 9009, "Can't recognize"); nothing
        ran then, so the batch is run again."""
        for attempt in range(4):
            batch = []
            for index, line in enumerate(lines):
                batch.append(line)
                batch.append("echo %%errorlevel%% > %s\\rc%d.txt" % (_QUERY_DIR, index))
            self._batch(batch)
            levels = []
            for index in range(len(lines)):
                text = (self._read_output("rc%d.txt" % index) or "").strip()
                levels.append(int(text) if text.lstrip("-").isdigit() else None)
            if all(level is not None and level != 9009 for level in levels):
                return levels
            self.log.write(b"harness: a program did not start; running the batch again\n")
            for name in outputs:
                self._read_output(name)
        raise RuntimeError("Wine's cmd could not start the programs of: %s" % "; ".join(lines))

    def _read_output(self, name):
        path = self._host(_QUERY_DIR + "\\" + name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as handle:
            data = handle.read()
        os.remove(path)
        if data.startswith(b"\xff\xfe"):
            return data[2:].decode("utf-16-le", "replace")
        return data.decode("utf-8", "replace")

    def place(self, windows_path, program):
        target = self._host(windows_path)
        shutil.copyfile(program.windows_image, target)

    def run(self, windows_path, arguments):
        # cmd waits for the program and keeps its full exit code.
        command = '"%s"' % windows_path + "".join(" " + a for a in arguments)
        code = self._checked_batch(["%s > nul 2> nul" % command], [])[0]
        return code - (1 << 32) if code >= (1 << 31) else code

    def _timed(self, windows_path, arguments):
        began = time.monotonic()
        subprocess.run([self.tools.wine, windows_path] + arguments, env=self.env, stdout=self.log,
                       stderr=self.log, stdin=subprocess.DEVNULL, check=False)
        return time.monotonic() - began

    def time_noop(self, windows_path, arguments, rounds=10):
        """Medians of starting the program with the arguments and of starting
        a trivial program, taken in turns so that both see the same load."""
        trivial = _QUERY_DIR + "\\trivial.exe"
        shutil.copyfile(self.tools.windows_trivial, self._host(trivial))
        program, baseline = [], []
        for _ in range(rounds):
            program.append(self._timed(windows_path, arguments))
            baseline.append(self._timed(trivial, []))
        return statistics.median(program), statistics.median(baseline)

    def restart(self):
        """Ends the server (every driver and service with it), applies the
        harness's declared edits to the stopped prefix's system.reg, then
        boots. Answers the normalisations made."""
        self._server("-k")
        self._server("-w")
        made = self.normaliser.rewrite(os.path.join(self.prefix, "system.reg"))
        self._server("-p")
        self._wine("wineboot")
        self._settle()
        return made

    def _settle(self, services=("tc4ohrxe",), limit=60):
        """Waits until the automatic services that a boot started have
        finished (the removal service checks its holders and stops), as a
        person would before running the next program; Wine's boot does not
        wait for them."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            _, states, _ = self.collect([], list(services))
            busy = [n for n, text in states.items()
                    if text and any(w in text for w in ("START_PENDING", "RUNNING", "STOP_PENDING"))]
            if not busy:
                return
            time.sleep(0.5)
        raise RuntimeError("the services %s still run %d s after the boot" % (", ".join(services), limit))

    # -- queries ------------------------------------------------------------------

    def collect(self, keys, services):
        """The texts of `reg query KEY /s` (None for a missing key), of
        `sc query NAME` (None for a missing service) and of the device
        probe, from one start of cmd."""
        target = self._host(_QUERY_DIR + "\\probe.exe")
        if not os.path.exists(target):
            shutil.copyfile(self.tools.windows_probe, target)
        lines = []
        outputs = []
        for index, key in enumerate(keys):
            lines.append('reg query "%s" /s > %s\\reg%d.txt 2> nul' % (key, _QUERY_DIR, index))
            outputs.append("reg%d.txt" % index)
        for index, name in enumerate(services):
            lines.append("sc query %s > %s\\sc%d.txt 2> nul" % (name, _QUERY_DIR, index))
            outputs.append("sc%d.txt" % index)
        lines.append("%s\\probe.exe > %s\\probe.txt" % (_QUERY_DIR, _QUERY_DIR))
        outputs.append("probe.txt")
        levels = self._checked_batch(lines, outputs)
        regs = {}
        for index, key in enumerate(keys):
            text = self._read_output("reg%d.txt" % index)
            # reg answers 1 for a missing key.
            regs[key] = text if levels[index] == 0 else None
        scs = {name: self._read_output("sc%d.txt" % index) for index, name in enumerate(services)}
        return regs, scs, self._read_output("probe.txt") or ""

    def add_value(self, key, name, kind, data):
        level = self._checked_batch(['reg add "%s" /v %s /t %s /d "%s" /f > nul' % (key, name, kind, data)], [])[0]
        if level != 0:
            raise RuntimeError("reg add %s %s answered %d" % (key, name, level))

    def delete_key(self, key):
        level = self._checked_batch(['reg delete "%s" /f > nul' % key], [])[0]
        if level != 0:
            raise RuntimeError("reg delete %s answered %d" % (key, level))

    def file_bytes(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        return HostPaths.read(os.path.join(self.prefix, "drive_%s" % drive.lower()), rest)
