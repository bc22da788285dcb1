#!/usr/bin/env python3
"""Runs the Win32 conformance program on winsim (its host build) and under
Wine (its mingw-w64 build, in a fresh prefix) and compares them row by row.
A row may differ only where the program declares a Wine divergence next to
it; every row is printed with both answers, then the declared divergences.
Exit status 0 when every difference is declared, 1 otherwise."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))

import WinePrefixTemplate  # noqa: E402


class Tools:
    pass


def rows(text):
    parsed = {}
    order = []
    for line in text.splitlines():
        parts = line.rstrip("\r").split("\t")
        if len(parts) != 3:
            continue
        order.append(parts[0])
        parsed[parts[0]] = (parts[1], parts[2])
    return order, parsed


def run_wine(args, images, template, version):
    """The rows under Wine, in a fresh copy of the template prefix set to
    the Windows version (an empty version: the prefix's default)."""
    prefix = os.path.join(args.work, "prefix" + version)
    WinePrefixTemplate.copy_prefix(template, prefix)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    work = os.path.join(prefix, "drive_c", "qmconf")
    os.makedirs(os.path.join(work, "images"), exist_ok=True)
    for name in os.listdir(images):
        shutil.copyfile(os.path.join(images, name), os.path.join(work, "images", name))
    shutil.copyfile(args.windows_exe, os.path.join(work, "win32-conformance.exe"))
    with open(os.path.join(work, "run.bat"), "w", newline="\r\n") as batch:
        batch.write("@echo off\n")
        if version:
            batch.write("reg add HKCU\\Software\\Wine /v Version /d win%s /f > nul\n" % version)
        batch.write("C:\\qmconf\\win32-conformance.exe C:\\qmconf\\images %s > C:\\qmconf\\rows.txt\n"
                    % version)
    with open(os.path.join(args.work, "wine.log"), "ab") as log:
        subprocess.run([args.wineserver, "-p"], env=env, stdout=log, stderr=log, check=False)
        subprocess.run([args.wine, "cmd", "/c", "C:\\qmconf\\run.bat"], env=env, stdout=log, stderr=log,
                       stdin=subprocess.DEVNULL, timeout=600, check=False)
        subprocess.run([args.wineserver, "-k"], env=env, stdout=log, stderr=log, check=False)
        subprocess.run([args.wineserver, "-w"], env=env, stdout=log, stderr=log, check=False)
    with open(os.path.join(work, "rows.txt"), "rb") as handle:
        return handle.read().decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host-exe", required=True)
    parser.add_argument("--windows-exe", required=True)
    parser.add_argument("--driver", required=True, help="the x64 environment driver stand-in (tv8ohrxe.sys)")
    parser.add_argument("--trivial", required=True, help="a Windows program without a version resource")
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    images = os.path.join(args.work, "images")
    os.makedirs(images)
    shutil.copyfile(args.driver, os.path.join(images, "tv8ohrxe.sys"))
    shutil.copyfile(args.trivial, os.path.join(images, "trivial.exe"))

    tools = Tools()
    tools.wine, tools.wineserver = args.wine, args.wineserver
    template = os.path.join(args.work, "template-prefix")
    WinePrefixTemplate.make_template(tools, template)

    # The default system (Windows 7, 6.1), then Windows 10.
    order, on_winsim, under_wine = [], {}, {}
    for version in ("", "10"):
        label = "10.0 " if version else ""
        host = subprocess.run([args.host_exe, images] + ([version] if version else []), capture_output=True,
                              text=True)
        if host.returncode != 0:
            print("the host build failed (%d): %s" % (host.returncode, host.stderr))
            return 1
        rows_order, rows_winsim = rows(host.stdout)
        _, rows_wine = rows(run_wine(args, images, template, version))
        order += [label + row for row in rows_order]
        on_winsim.update({label + row: value for row, value in rows_winsim.items()})
        under_wine.update({label + row: value for row, value in rows_wine.items()})

    failures = 0
    declared = []
    for row in order:
        answer, divergence = on_winsim[row]
        wine_answer = under_wine.get(row, ("(no row)", "-"))[0]
        if answer == wine_answer:
            verdict = "same"
            if divergence != "-":
                verdict = "same (a Wine divergence is declared: fixed in this Wine?)"
        elif divergence != "-":
            verdict = "differs as declared"
            declared.append((row, divergence))
        else:
            verdict = "DIFFERS"
            failures += 1
        print("%-36s %s" % (row, verdict))
        print("    winsim: %s" % answer)
        if answer != wine_answer:
            print("    wine:   %s" % wine_answer)
    missing = [row for row in under_wine if row not in on_winsim]
    for row in missing:
        print("%-36s only under Wine" % row)
        failures += 1
    print()
    print("conformance: %d rows, %d the same on winsim and Wine, %d differing as declared, %d undeclared differences"
          % (len(order), len(order) - len(declared) - failures, len(declared), failures))
    for row, divergence in declared:
        print("  declared %s: %s" % (row, divergence))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
