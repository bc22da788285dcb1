"""The known differences between a platform and Windows, declared once in the
scenario data with their reason, applied to a step's state read on that
platform and counted. A rule names the divergence it belongs to; a state
entry no rule explains is compared as it is."""

import fnmatch


class Divergences:
    def __init__(self, data):
        self.declared = data["divergences"]
        self.rules = data["normalise"]
        for rule in self.rules:
            if rule["divergence"] not in self.declared:
                raise KeyError("rule for undeclared divergence %s" % rule["divergence"])
        self.counts = {}

    def count(self, divergence, times=1):
        if divergence not in self.declared:
            raise KeyError("undeclared divergence %s" % divergence)
        self.counts[divergence] = self.counts.get(divergence, 0) + times

    def normalise(self, platform, state):
        """The state as Windows would show it, where a rule of this platform
        says how."""
        result = dict(state)
        for rule in self.rules:
            if rule["platform"] != platform:
                continue
            for name in [n for n in result if fnmatch.fnmatchcase(n, rule["entry"])]:
                value = result[name]
                if "when" in rule and not fnmatch.fnmatchcase(value, rule["when"]):
                    continue
                if rule.get("drop"):
                    del result[name]
                else:
                    replaced = value.replace(rule["replace"], rule["with"])
                    if replaced == value:
                        continue
                    result[name] = replaced
                self.count(rule["divergence"])
        return result
