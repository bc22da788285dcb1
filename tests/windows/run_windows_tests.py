#!/usr/bin/env python3
"""Drives the installer's scenarios (scenarios.json) with one Windows build's
real program under Wine and with the host build on winsim, step by step, and
prints per step the exit codes and whether the normalised states agree, then
the agreement figures, the normalisations made and a timing figure.

Exit status: 0 when every step met its expectations on every platform and
the platforms agreed wherever no divergence is declared; 1 otherwise; 77
when this machine cannot run the build under Wine (a 32-bit build on a kernel
without 32-bit execution), after the winsim run."""

import argparse
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import Divergences  # noqa: E402
import OlderRelease  # noqa: E402
import ScenarioRunner  # noqa: E402
import SystemReg  # noqa: E402
import WinePrefixTemplate  # noqa: E402
from WineBackend import WineBackend  # noqa: E402
from WinsimBackend import WinsimBackend  # noqa: E402

SKIP = 77


class Tools:
    pass


class Program:
    def __init__(self, windows_image, winsim_image):
        self.windows_image = windows_image
        self.winsim_image = winsim_image


def can_run_32bit(tools):
    """Wine starts a 32-bit program through its 32-bit loader, a Linux i386
    executable: a kernel without 32-bit execution refuses it."""
    loader = os.path.join(os.path.dirname(tools.wine), "wine")
    try:
        subprocess.run([loader, "--version"], capture_output=True, check=False)
        return True
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios.json"))
    parser.add_argument("--host-build", required=True)
    parser.add_argument("--windows-build", required=True, help="build/win64 or build/win32")
    parser.add_argument("--bitness", type=int, choices=(32, 64), required=True)
    parser.add_argument("--work", required=True, help="a folder for the machines and prefixes (emptied)")
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--probe", required=True, help="the device probe built for Windows")
    parser.add_argument("--trivial", required=True, help="a program that does nothing, built for Windows")
    parser.add_argument("--host-probe", required=True, help="the device probe built against winsim")
    parser.add_argument("--only", help="run only the scenario of this name")
    parser.add_argument("--winsim-only", action="store_true")
    args = parser.parse_args()

    with open(args.data) as handle:
        data = json.load(handle)
    tools = Tools()
    tools.wine, tools.wineserver = args.wine, args.wineserver
    tools.windows_probe, tools.windows_trivial, tools.host_probe = args.probe, args.trivial, args.host_probe
    tools.winsim_cli = os.path.join(args.host_build, "winsim", "winsim")
    tools.host_installer = os.path.join(args.host_build, "app", "qmdrvinst")

    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    installer = os.path.join(args.windows_build, "app", "qmdrvinst.exe")
    for needed in (installer, tools.host_installer, tools.winsim_cli):
        if not os.path.exists(needed):
            print("missing %s: build it first" % needed)
            return 1
    programs = {
        "current": Program(installer, os.path.join(args.host_build, "standins", "qmdrvinst-host.exe")),
        "older": OlderRelease.pack(args.host_build, args.windows_build, args.work),
    }

    use_wine = not args.winsim_only
    skipped = None
    if use_wine and args.bitness == 32 and not can_run_32bit(tools):
        skipped = ("this kernel cannot execute 32-bit programs, so Wine cannot start the 32-bit installer "
                   "(Wine's i386 loader is refused): the scenarios ran on winsim only")
        use_wine = False

    divergences = Divergences.Divergences(data)
    runner = ScenarioRunner.ScenarioRunner(data, divergences, programs, lambda text: print(text, flush=True))
    template = os.path.join(args.work, "template-prefix")
    if use_wine:
        WinePrefixTemplate.make_template(tools, template)
    rewrites = []
    for scenario in data["scenarios"]:
        if args.only and scenario["name"] != args.only:
            continue
        name = scenario["name"]
        backends = [WinsimBackend(tools, os.path.join(args.work, name + "-machine"), args.bitness)]
        if use_wine:
            prefix = os.path.join(args.work, name + "-prefix")
            WinePrefixTemplate.copy_prefix(template, prefix)
            normaliser = SystemReg.SystemRegNormaliser(data["layout"]["drivers"], data["divergences"])
            rewrites.append(normaliser)
            backends.append(WineBackend(tools, prefix, normaliser))
        runner.run(scenario, backends)

    for normaliser in rewrites:
        for divergence, times in normaliser.counts.items():
            divergences.count(divergence, times)
    failures = list(runner.agreement.failures)
    for normaliser in rewrites:
        failures.extend("system.reg: " + f for f in normaliser.failures)
    print()
    for line in runner.agreement.summary(divergences):
        print(line)
    image_path_rewrites = sum(n.counts.get("wine-relative-imagepath", 0) for n in rewrites)
    print("ImagePath rewrites in system.reg: %d" % image_path_rewrites)
    if failures:
        print("%d failed steps:" % len(failures))
        for failure in failures:
            print("  " + failure)
        return 1
    if skipped:
        print("SKIPPED under Wine: " + skipped)
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
