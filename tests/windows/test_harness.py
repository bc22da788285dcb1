#!/usr/bin/env python3
"""The harness's own edits and readings, checked on text it controls: a
wrong rewrite of a stopped prefix's system.reg would pass a Wine run off as
the installer's success, and a misread `reg query` would hide a difference."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import Divergences  # noqa: E402
import RegQuery  # noqa: E402
import SystemReg  # noqa: E402

DECLARED = {name: {"reason": "-"} for name in
            ("wine-relative-imagepath", "wine-driver-objectname", "wine-preshutdown-timeout")}
DRIVERS = {"tg5ohrxe": "system32\\drivers\\tg5ohrxe.sys"}

SYSTEM_REG = (
    "WINE REGISTRY Version 2\n"
    "\n"
    "[System\\\\CurrentControlSet\\\\Services\\\\tg5ohrxe] 1733000000\n"
    "#time=1db0\n"
    "\"ErrorControl\"=dword:00000001\n"
    "\"ImagePath\"=str(2):\"system32\\\\drivers\\\\tg5ohrxe.sys\"\n"
    "\"ObjectName\"=\"LocalSystem\"\n"
    "\"PreshutdownTimeout\"=dword:0002bf20\n"
    "\n"
    "[System\\\\CurrentControlSet\\\\Services\\\\other] 1733000000\n"
    "\"ImagePath\"=\"system32\\\\drivers\\\\other.sys\"\n"
    "\"ObjectName\"=\"LocalSystem\"\n")


class SystemRegTest(unittest.TestCase):
    def rewrite(self, text):
        with tempfile.NamedTemporaryFile("w", delete=False, suffix=".reg") as handle:
            handle.write(text)
        normaliser = SystemReg.SystemRegNormaliser(DRIVERS, DECLARED)
        made = normaliser.rewrite(handle.name)
        with open(handle.name) as result:
            out = result.read()
        os.remove(handle.name)
        return normaliser, made, out

    def test_our_driver_is_rewritten_and_others_are_left(self):
        normaliser, made, out = self.rewrite(SYSTEM_REG)
        self.assertIn('"ImagePath"=str(2):"\\\\SystemRoot\\\\system32\\\\drivers\\\\tg5ohrxe.sys"', out)
        self.assertNotIn("PreshutdownTimeout", out)
        # Another service keeps everything, ObjectName included.
        self.assertIn('"ImagePath"="system32\\\\drivers\\\\other.sys"\n"ObjectName"="LocalSystem"', out)
        self.assertEqual({"wine-relative-imagepath": 1, "wine-driver-objectname": 1, "wine-preshutdown-timeout": 1},
                         normaliser.counts)
        self.assertEqual([], normaliser.failures)
        self.assertEqual(3, len(made))

    def test_a_second_rewrite_changes_nothing(self):
        _, _, once = self.rewrite(SYSTEM_REG)
        normaliser, made, twice = self.rewrite(once)
        self.assertEqual(once, twice)
        self.assertEqual([], made)
        self.assertEqual([], normaliser.failures)

    def test_an_image_path_the_installer_does_not_write_is_a_failure(self):
        text = SYSTEM_REG.replace("str(2):\"system32\\\\drivers\\\\tg5ohrxe.sys\"", "\"C:\\\\elsewhere\\\\x.sys\"")
        normaliser, _, out = self.rewrite(text)
        self.assertIn("C:\\\\elsewhere\\\\x.sys", out)
        self.assertEqual(1, len(normaliser.failures))

    def test_an_account_other_than_wines_default_is_a_failure(self):
        normaliser, _, _ = self.rewrite(SYSTEM_REG.replace('"ObjectName"="LocalSystem"\n"Preshutdown',
                                                           '"ObjectName"="NT AUTHORITY\\\\LocalService"\n"Preshutdown'))
        self.assertEqual(1, len(normaliser.failures))


class RegQueryTest(unittest.TestCase):
    def test_keys_values_and_empty_data(self):
        text = ("\r\nHKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\tg5ohrxe\r\n"
                "    Type    REG_DWORD    0x1\r\n"
                "    ImagePath    REG_EXPAND_SZ    system32\\drivers\\tg5ohrxe.sys\r\n"
                "    (Default)    REG_SZ    \r\n"
                "\r\nHKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\tg5ohrxe\\LifeTime\r\n"
                "    Auto    REG_DWORD    0x1\r\n")
        keys = RegQuery.parse(text)
        base = "hkey_local_machine\\system\\currentcontrolset\\services\\tg5ohrxe"
        self.assertEqual(("REG_DWORD", "0x1"), keys[base]["type"])
        self.assertEqual(("REG_EXPAND_SZ", "system32\\drivers\\tg5ohrxe.sys"), keys[base]["imagepath"])
        self.assertEqual(("REG_SZ", ""), keys[base][""])
        self.assertEqual(("REG_DWORD", "0x1"), keys[base + "\\lifetime"]["auto"])


class DivergencesTest(unittest.TestCase):
    DATA = {
        "divergences": {"wine-driver-objectname": {"reason": "-"}, "wine-imagepath-type": {"reason": "-"}},
        "normalise": [
            {"platform": "wine", "entry": "reg:tg5ohrxe:objectname", "when": "REG_SZ LocalSystem", "drop": True,
             "divergence": "wine-driver-objectname"},
            {"platform": "wine", "entry": "reg:t??ohrxe:imagepath", "when": "REG_SZ *", "replace": "REG_SZ ",
             "with": "REG_EXPAND_SZ ", "divergence": "wine-imagepath-type"},
        ],
    }

    def test_only_the_declared_platform_and_value_are_normalised(self):
        divergences = Divergences.Divergences(self.DATA)
        state = {"reg:tg5ohrxe:objectname": "REG_SZ LocalSystem", "reg:tg5ohrxe:imagepath": "REG_SZ a.sys"}
        self.assertEqual(state, divergences.normalise("winsim", state))
        self.assertEqual({"reg:tg5ohrxe:imagepath": "REG_EXPAND_SZ a.sys"}, divergences.normalise("wine", state))
        # Another account is no divergence: it stays to be compared.
        other = {"reg:tg5ohrxe:objectname": "REG_SZ Someone"}
        self.assertEqual(other, divergences.normalise("wine", other))
        self.assertEqual({"wine-driver-objectname": 1, "wine-imagepath-type": 1}, divergences.counts)

    def test_a_rule_for_an_undeclared_divergence_is_refused(self):
        data = dict(self.DATA, divergences={"wine-imagepath-type": {"reason": "-"}})
        with self.assertRaises(KeyError):
            Divergences.Divergences(data)


if __name__ == "__main__":
    unittest.main()
