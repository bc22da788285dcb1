"""An older release of the installer: the same program carrying the older
x64 stand-ins the host build makes (standins/older/x64: sync 7.4, env 3.0,
service 2.8), packed the way the build packs the current ones. For Wine the
Windows build's unpacked installer carries them, for winsim the host
build's carrier image."""

import os
import subprocess

IMAGES = ["tc4ohrxe.exe", "tg5ohrxe.sys", "tv8ohrxe.sys"]
FILE_TIME = "2025-01-01T00:00:00Z"


class OlderProgram:
    def __init__(self, windows_image, winsim_image):
        self.windows_image = windows_image
        self.winsim_image = winsim_image


def _pack(overlay_pack, program, out, images):
    entries = ["name=%s,platform=x64,language=0,file=%s,zlib,time=%s"
               % (os.path.splitext(image)[0], os.path.join(images, image), FILE_TIME) for image in IMAGES]
    subprocess.run([overlay_pack, "append", "--pe", program, "--out", out] + entries, check=True,
                   capture_output=True)
    return out


def pack(host_build, windows_build, work):
    overlay_pack = os.path.join(host_build, "tools", "overlay-pack")
    images = os.path.join(host_build, "standins", "older", "x64")
    windows = _pack(overlay_pack, os.path.join(windows_build, "app", "qmdrvinst-unpacked.exe"),
                    os.path.join(work, "qmdrvinst-older.exe"), images)
    winsim = _pack(overlay_pack, os.path.join(host_build, "standins", "obj", "carrier.exe"),
                   os.path.join(work, "qmdrvinst-host-older.exe"), images)
    return OlderProgram(windows, winsim)
