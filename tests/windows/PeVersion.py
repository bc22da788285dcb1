"""The file version of a PE image, read from the fixed part of its version
resource (VS_FIXEDFILEINFO), as the installer compares component files."""

import struct

_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def file_version(data):
    """'major.minor.build.revision', or None when the image has none."""
    at = data.find(_SIGNATURE)
    if at < 0 or at + 16 > len(data):
        return None
    most, least = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)
