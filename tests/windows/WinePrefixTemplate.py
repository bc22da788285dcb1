"""One initialised Wine prefix per test run, copied for each scenario: a
fresh prefix takes tens of seconds to initialise, a copy a few. Files are
hard-linked except the registry hives, which Wine rewrites in place; Wine
replaces any other file it changes (and the installer writes new ones)."""

import os
import shutil
import subprocess


def make_template(tools, path):
    env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    with open(path + ".log", "ab") as log:
        subprocess.run([tools.wine, "wineboot", "--init"], env=env, stdout=log, stderr=log,
                       stdin=subprocess.DEVNULL, check=False, timeout=600)
        subprocess.run([tools.wineserver, "-w"], env=env, stdout=log, stderr=log, check=False)
    if not os.path.exists(os.path.join(path, "system.reg")):
        raise RuntimeError("wineboot made no prefix in %s (see %s.log)" % (path, path))


def copy_prefix(template, target):
    if os.path.exists(target):
        shutil.rmtree(target)

    def link_or_copy(source, destination):
        if source.endswith(".reg"):
            shutil.copy2(source, destination)
        else:
            os.link(source, destination)

    shutil.copytree(template, target, symlinks=True, copy_function=link_or_copy)
