// A fault and crash sweep over one step of the installer's lifecycle: the
// step runs once clean, counting the calls it makes of every function that
// can fail; then, for each of those calls, the step runs again on a machine
// prepared the same way with that call failing (with each of the errors a
// caller meets most) or the process ending there, the caller recovers as a
// host application would, and the machine must end as the clean run left it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <winsim/FaultInjector.h>

#include "../app/LifecycleTestSupport.h"

namespace FaultSweep {

// One machine for one run of a step: the lifecycle fixture, made outside the
// test framework's own set-up (many per test).
class Lab : public LifecycleTest::Fixture {
public:
    Lab() = default;
    void TestBody() override {}

    using Fixture::InstallAndReboot;
    using Fixture::ReplaceProgramFile;
    using Fixture::Run;
    using Fixture::RunOrCrash;
    using Fixture::m_expectHandlesClosed;
    using Fixture::machine;

    // The facts a run must leave the same whatever failed on the way: the
    // registry (service keys and values, event sources, holder records,
    // device nodes), every file under the Windows folder with its size and
    // version, the services' states, the drivers' own holder lists, and the
    // renames and deletions waiting for the next boot.
    std::string Facts() const;
};

struct Step {
    std::string name;
    // Brings a fresh machine to where the step starts.
    std::function<void(Lab&)> prepare;
    std::u16string command;
};

// What is injected at one call.
struct Injection {
    std::string function;
    unsigned int call;             // counted from the step's start, from 1
    winsim::FaultKind kind;        // Fail, Crash or PowerLoss
    DWORD error;                   // for Fail
    std::string Describe() const;
};

// Points listed in the test with a reason, matched by step, function ("*":
// any), call (0: any), what is injected ("*", "error" for any error, "error 5",
// "killed", "power loss", "ends" for either of the last two) and, where given,
// a text the first difference from the clean run's machine shows.
struct Excused {
    std::string step;
    std::string function;
    unsigned int call;
    std::string what;
    std::string difference;
    // true: the point need not converge; false: it must, and only its first
    // answer may claim success over a machine unlike the clean run's.
    bool convergence;
    std::string reason;
};

struct Figures {
    unsigned int points = 0;        // injections tried
    unsigned int crashPoints = 0;   // of which ended the process
    unsigned int converged = 0;
    unsigned int excused = 0;       // listed exceptions that do not converge
    unsigned int excusedAnswers = 0;  // listed answers of success over another machine
    std::map<std::string, unsigned int> excusedBy;  // points not converging, by reason
    unsigned int programCrashes = 0;  // an exception escaped the program
    unsigned int undocumented = 0;  // exit codes the command does not document
    unsigned int reportedSuccess = 0;  // a success answered over a different machine
    std::vector<std::string> problems;  // one line per point that failed a check
};

struct Options {
    // Every call index up to this one is tried; beyond it a sample.
    unsigned int denseCalls = 40;
    // Beyond denseCalls, every stride-th index and the last one.
    unsigned int stride = 7;
    std::vector<DWORD> errors = {5, 2, 31, 32, 1450};
    bool crashes = true;
    bool powerLosses = true;
    // A listed exception of the step that no point needs any more is a
    // problem: the list only shrinks by being checked. Off where the sample
    // is too sparse to reach every listed point.
    bool staleListingsFail = true;
};

// The sweep's sampling under a slow build (AddressSanitizer): fewer indices.
Options DefaultOptions();

// Calls of every fallible function the step makes, by name.
std::map<std::string, unsigned int> CountCalls(const Step& step);

Figures Sweep(const Step& step, const Options& options, const std::vector<Excused>& excused);

void Print(std::ostream& out, const std::string& step, const Figures& figures);

// The exit codes a command documents.
bool IsDocumented(const std::u16string& command, int exitCode);

}  // namespace FaultSweep
