"""Runs the scenarios of the data step by step on several platforms at once
(each in its own fresh machine or prefix), checks every step's exit code and
expected facts on each platform, compares the platforms' normalised states
and keeps the agreement figures."""

import fnmatch

import StateReader


class Failure(Exception):
    pass


class Agreement:
    def __init__(self):
        self.steps = 0
        self.matching = 0
        self.declared_only = 0
        self.failures = []

    def summary(self, divergences):
        lines = ["agreement: %d steps run, %d with the same state on every platform, %d differing only as declared"
                 % (self.steps, self.matching, self.declared_only)]
        used = divergences.counts
        lines.append("declared divergences: %d (%d applied)" % (len(divergences.declared), sum(used.values())))
        for name, entry in sorted(divergences.declared.items()):
            lines.append("  %-28s applied %3d  %s" % (name, used.get(name, 0), entry["reason"]))
        return lines


def _expectations(data, given):
    """A step's expected facts: named sets of the data and literal entries."""
    wanted = {}
    for item in given if isinstance(given, list) else [given]:
        if isinstance(item, str):
            wanted.update(_expectations(data, data["sets"][item]))
        else:
            wanted.update(item)
    return wanted


def _check(state, wanted):
    problems = []
    for name, pattern in wanted.items():
        value = state.get(name, "absent")
        if not fnmatch.fnmatchcase(value, pattern):
            problems.append("%s is %r, expected %r" % (name, value, pattern))
    return problems


class ScenarioRunner:
    def __init__(self, data, divergences, programs, out):
        self.data = data
        self.divergences = divergences
        self.programs = programs
        self.out = out
        self.agreement = Agreement()

    def _say(self, text):
        self.out(text)

    def _perform(self, backend, step):
        kind = step["do"]
        paths = self.data["installer_paths"]
        if kind == "run":
            at = paths[step.get("at", "main")]
            return str(backend.run(at, step.get("args", [])))
        if kind == "place":
            backend.place(paths[step.get("at", "main")], self.programs[step.get("program", "current")])
            return "none"
        if kind == "restart":
            for line in backend.restart():
                self._say("    %s: normalised %s" % (backend.name, line))
            return "none"
        if kind == "holder":
            # Another product's installer records a file-bound holder.
            for driver in self.data["layout"]["drivers"]:
                key = "%s\\%s\\LifeTime\\%s" % (StateReader.SERVICES_KEY, driver, step["unique"])
                if step.get("remove"):
                    backend.delete_key(key)
                else:
                    backend.add_value(key, "Mode", "REG_DWORD", "0")
                    backend.add_value(key, "File", "REG_SZ", paths[step["at"]])
            return "none"
        if kind == "time":
            measured = backend.time_noop(paths["main"], step["args"])
            if measured:
                program, baseline = measured
                self._say("    timing on %s: %s %.3f s, a trivial program %.3f s (medians of 10, in turns): "
                          "ratio %.2f" % (backend.name, " ".join(step["args"]), program, baseline,
                                          program / baseline))
            return "none"
        raise Failure("unknown step kind %s" % kind)

    def run(self, scenario, backends):
        self._say("scenario %s" % scenario["name"])
        for backend in backends:
            whole = scenario.get(backend.name, {}).get("divergence", [])
            for divergence in whole if isinstance(whole, list) else [whole]:
                self.divergences.count(divergence)
            backend.start()
            backend.place(self.data["installer_paths"]["main"], self.programs["current"])
        try:
            for index, step in enumerate(scenario["steps"]):
                if "like" in step:
                    # A step the data describes once (the first install).
                    full = dict(self.data["step_templates"][step["like"]])
                    full.update({k: v for k, v in step.items() if k != "like"})
                    step = full
                self._step(scenario, index, step, backends)
        finally:
            for backend in backends:
                backend.close()

    def _step(self, scenario, index, step, backends):
        label = "%s #%d %s %s" % (scenario["name"], index + 1, step["do"],
                                  " ".join(step.get("args", [])) + ("" if step.get("at", "main") == "main"
                                                                    else " at " + step["at"]))
        states = {}
        for backend in backends:
            exit_text = self._perform(backend, step)
            state = StateReader.read(backend, self.data["layout"])
            state["exit"] = exit_text
            states[backend.name] = self.divergences.normalise(backend.name, state)
        self.agreement.steps += 1

        problems = []
        declared_difference = set()
        for backend in backends:
            own = step.get(backend.name, {})
            # What the scenario declares for every step on this platform.
            whole = scenario.get(backend.name, {})
            divergences = own.get("divergence", [])
            for divergence in divergences if isinstance(divergences, list) else [divergences]:
                self.divergences.count(divergence)
            declared_difference.update(whole.get("differs", []))
            wanted = _expectations(self.data, step.get("expect", []))
            if "exit" in step:
                wanted["exit"] = str(step["exit"])
            wanted.update(_expectations(self.data, own.get("expect", [])))
            if "exit" in own:
                wanted["exit"] = str(own["exit"])
            for problem in _check(states[backend.name], wanted):
                problems.append("%s: %s" % (backend.name, problem))
            declared_difference.update(own.get("differs", []))
            if "exit" in own:
                declared_difference.add("exit")

        names = [b.name for b in backends]
        reference = states[names[0]]
        undeclared = []
        declared_seen = []
        for other in names[1:]:
            theirs = states[other]
            for entry in sorted(set(reference) | set(theirs)):
                mine, yours = reference.get(entry, "absent"), theirs.get(entry, "absent")
                if mine == yours:
                    continue
                if any(fnmatch.fnmatchcase(entry, pattern) for pattern in declared_difference):
                    declared_seen.append(entry)
                else:
                    undeclared.append("%s: %s %r, %s %r" % (entry, names[0], mine, other, yours))
        verdict = "same state"
        if undeclared:
            verdict = "STATES DIFFER"
        elif declared_seen:
            verdict = "differs as declared (%s)" % ", ".join(declared_seen)
            self.agreement.declared_only += 1
        else:
            self.agreement.matching += 1
        exits = ", ".join("%s %s" % (n, states[n]["exit"]) for n in names)
        self._say("  %-44s exit %-24s %s" % (label, exits, verdict))
        for line in problems + undeclared:
            self._say("    FAIL " + line)
        if problems or undeclared:
            self.agreement.failures.append(label)
            for name in names:
                self._say("    state on %s:" % name)
                for entry in sorted(states[name]):
                    self._say("      %s = %s" % (entry, states[name][entry]))
