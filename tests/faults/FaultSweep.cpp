#include "FaultSweep.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <sstream>

#include <gtest/gtest.h>

#include <winsim/ProcessCrash.h>
#include <winsim/RegistryFile.h>

#include "app/ExitCodes.h"

namespace FaultSweep {

namespace {

using LifecycleTest::kEnvDriver;
using LifecycleTest::kRemovalService;
using LifecycleTest::kSyncDriver;
using LifecycleTest::Narrow;

// The file version from the fixed version information, "none" without one.
std::string FileVersion(const std::vector<unsigned char>& bytes)
{
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
    const std::size_t at = static_cast<std::size_t>(found - bytes.begin());
    if (found == bytes.end() || at + 16 > bytes.size()) {
        return "none";
    }
    auto word = [&](std::size_t offset) {
        return static_cast<unsigned int>(bytes[at + offset] | (bytes[at + offset + 1] << 8));
    };
    std::ostringstream text;
    text << word(10) << '.' << word(8) << '.' << word(14) << '.' << word(12);
    return text.str();
}

void ListFiles(const winsim::FileNode& node, const std::string& path, std::ostringstream& out)
{
    // By name, as NTFS lists a folder: a file written again after its old
    // copy was renamed aside is the same fact as one written in place.
    std::vector<std::shared_ptr<winsim::FileNode>> children = node.Children();
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        std::string left = Narrow(a->name), right = Narrow(b->name);
        for (char& c : left) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : right) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return left < right;
    });
    for (const std::shared_ptr<winsim::FileNode>& child : children) {
        const std::string name = path + "\\" + Narrow(child->name);
        if (child->IsDirectory()) {
            out << name << "\\\n";
            ListFiles(*child, name, out);
        } else {
            out << name << " size " << child->size << " version " << FileVersion(child->Contents()) << " attributes "
                << child->attributes << "\n";
        }
    }
}

struct Run {
    bool finished = false;  // false: the process ended at a crash point
    int exitCode = 0;
    bool escaped = false;   // an exception left the program
    std::string escapedWhat;
    std::string afterFirst;
    std::string final;
};

bool AsksForRestart(int exitCode)
{
    return exitCode == ExitCode::RebootNeeded || exitCode == ExitCode::PartlyRemovedRebootNeeded;
}

// One run of the step on a fresh machine, the injection (if any) armed for
// the command, then the caller's recovery: the command again, and after an
// answer that asks for a restart, a restart and the command once more.
Run RunStep(const Step& step, const Injection* injection, bool restartFirst = false)
{
    SCOPED_TRACE(step.name + ": " + (injection ? injection->Describe() : std::string("clean run")));
    Run run;
    Lab lab;
    step.prepare(lab);
    if (injection) {
        // A close that fails leaves its handle open: the program can do no more.
        static const char* const kCloses[] = {"CloseHandle", "RegCloseKey", "CloseServiceHandle",
                                              "UnmapViewOfFile", "FindClose"};
        for (const char* close : kCloses) {
            if (injection->function == close && injection->kind == winsim::FaultKind::Fail) {
                lab.m_expectHandlesClosed = false;
            }
        }
        if (injection->kind == winsim::FaultKind::Fail) {
            lab.machine.faults.FailOnCall(injection->function, injection->call, injection->error);
        } else {
            lab.machine.faults.CrashOnCall(injection->function, injection->call, injection->kind);
        }
    }
    try {
        run.finished = lab.RunOrCrash(step.command, &run.exitCode);
    } catch (const std::exception& error) {
        run.escaped = true;
        run.escapedWhat = error.what();
    } catch (...) {
        run.escaped = true;
        run.escapedWhat = "an exception of an unknown type";
    }
    if (run.escaped) {
        LifecycleTest::DiscardCrashedProgram();
        lab.machine.faults.ClearProcessEnded();
        lab.machine.EndProcess();
    }
    run.afterFirst = lab.Facts();
    lab.machine.faults.Clear();
    if (restartFirst) {
        lab.machine.Reboot();
    }
    const int again = lab.Run(step.command);
    if (AsksForRestart(again)) {
        lab.machine.Reboot();
        lab.Run(step.command);
    }
    run.final = lab.Facts();
    return run;
}

// The first line where two fact listings differ, both sides.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string lineA, lineB;
    for (;;) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) {
            return "(no difference)";
        }
        if (!moreA) lineA = "(end)";
        if (!moreB) lineB = "(end)";
        if (lineA != lineB) {
            return "clean: " + lineA + " | here: " + lineB;
        }
    }
}

bool Matches(const std::string& what, const Injection& injection)
{
    switch (injection.kind) {
    case winsim::FaultKind::Fail:
        return what == "*" || what == "error" || what == "error " + std::to_string(injection.error);
    case winsim::FaultKind::Crash:
        return what == "*" || what == "ends" || what == "killed";
    case winsim::FaultKind::PowerLoss:
        return what == "*" || what == "ends" || what == "power loss";
    }
    return false;
}

const Excused* FindExcuse(const std::vector<Excused>& excused, const std::string& step, const Injection& injection,
                          bool convergence, const std::string& difference)
{
    for (const Excused& entry : excused) {
        if (entry.convergence == convergence && entry.step == step &&
            (entry.function == "*" || entry.function == injection.function) &&
            (entry.call == 0 || entry.call == injection.call) && Matches(entry.what, injection) &&
            (entry.difference.empty() || difference.find(entry.difference) != std::string::npos)) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<unsigned int> CallIndices(unsigned int count, const Options& options)
{
    std::vector<unsigned int> indices;
    for (unsigned int call = 1; call <= count; ++call) {
        if (call <= options.denseCalls || (call - options.denseCalls) % options.stride == 0 || call == count) {
            indices.push_back(call);
        }
    }
    return indices;
}

}  // namespace

std::string Lab::Facts() const
{
    std::ostringstream out;
    // The pending operations' registry value is listed below in its own
    // form, readable where the two runs differ.
    std::istringstream registry(winsim::WriteRegistryText(machine.registry));
    out << "[registry]\n";
    bool inPendingValue = false;
    for (std::string line; std::getline(registry, line);) {
        if (line.rfind("\"PendingFileRenameOperations\"=", 0) == 0) {
            inPendingValue = true;
        }
        if (!inPendingValue) {
            out << line << "\n";
        } else if (line.empty() || line.back() != '\\') {
            inPendingValue = false;  // the value's last line
        }
    }
    out << "[files]\n";
    if (std::shared_ptr<winsim::FileNode> windows = machine.files.Find(machine.facts.windowsDirectory)) {
        ListFiles(*windows, Narrow(machine.facts.windowsDirectory), out);
    }
    out << "[services]\n";
    for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
        winsim::ServiceConfig config;
        if (!machine.services.ReadConfig(name, &config)) {
            out << Narrow(name) << " absent\n";
            continue;
        }
        out << Narrow(name) << " state " << machine.services.Status(name).dwCurrentState
            << (config.markedForDelete ? " marked for deletion" : "") << "\n";
    }
    out << "[pending]\n";
    for (const std::u16string& entry : machine.files.PendingFileRenameOperations()) {
        out << Narrow(entry) << "\n";
    }
    return out.str();
}

std::string Injection::Describe() const
{
    std::ostringstream text;
    text << function << " call " << call << ": ";
    switch (kind) {
    case winsim::FaultKind::Fail:
        text << "error " << error;
        break;
    case winsim::FaultKind::Crash:
        text << "killed";
        break;
    case winsim::FaultKind::PowerLoss:
        text << "power loss";
        break;
    }
    return text.str();
}

Options DefaultOptions()
{
    Options options;
#if defined(__SANITIZE_ADDRESS__)
    // Several times slower: the first calls of each function, then a sparser
    // sample, and power losses only where a kill is also tried.
    options.denseCalls = 12;
    options.stride = 11;
    options.staleListingsFail = false;
#endif
    return options;
}

std::map<std::string, unsigned int> CountCalls(const Step& step)
{
    Lab lab;
    step.prepare(lab);
    const std::map<std::string, unsigned int> before = lab.machine.faults.CallCounts();
    lab.Run(step.command);
    std::map<std::string, unsigned int> calls;
    for (const auto& entry : lab.machine.faults.CallCounts()) {
        if (lab.machine.faults.IsInfallible(entry.first)) {
            continue;
        }
        const auto earlier = before.find(entry.first);
        const unsigned int made = entry.second - (earlier == before.end() ? 0 : earlier->second);
        if (made != 0) {
            calls[entry.first] = made;
        }
    }
    return calls;
}

Figures Sweep(const Step& step, const Options& options, const std::vector<Excused>& excused)
{
    Figures figures;
    const Run clean = RunStep(step, nullptr);
    if (!clean.finished || clean.escaped) {
        figures.problems.push_back("the clean run did not finish");
        return figures;
    }
    // A power loss restarts the machine, which the clean run did not: one
    // that came after the command's work was done leaves the clean run's
    // machine restarted (where, for one, the removal service acts).
    const Run cleanRestarted = RunStep(step, nullptr, true);
    const std::map<std::string, unsigned int> calls = CountCalls(step);

    std::vector<Injection> injections;
    for (const auto& entry : calls) {
        for (unsigned int call : CallIndices(entry.second, options)) {
            for (DWORD error : options.errors) {
                injections.push_back({entry.first, call, winsim::FaultKind::Fail, error});
            }
            if (options.crashes) {
                injections.push_back({entry.first, call, winsim::FaultKind::Crash, 0});
            }
            if (options.powerLosses) {
                injections.push_back({entry.first, call, winsim::FaultKind::PowerLoss, 0});
            }
        }
    }

    std::vector<bool> used(excused.size(), false);
    // Marks a listing as needed by some point.
    auto note = [&](const Excused* entry) { used[static_cast<std::size_t>(entry - excused.data())] = true; };
    for (const Injection& injection : injections) {
        ++figures.points;
        if (injection.kind != winsim::FaultKind::Fail) {
            ++figures.crashPoints;
        }
        const Run run = RunStep(step, &injection);
        const std::string where = step.name + ": " + injection.Describe();
        if (run.escaped) {
            ++figures.programCrashes;
            figures.problems.push_back(where + ": the program ended with " + run.escapedWhat);
        }
        if (run.finished && !run.escaped && !IsDocumented(step.command, run.exitCode)) {
            ++figures.undocumented;
            figures.problems.push_back(where + ": undocumented exit code " + std::to_string(run.exitCode));
        }
        // An answer that claims the work done must mean the clean run's machine.
        const bool claimsSuccess = run.exitCode == 0 || AsksForRestart(run.exitCode);
        if (run.finished && !run.escaped && claimsSuccess && run.exitCode == clean.exitCode &&
            run.afterFirst != clean.afterFirst) {
            const std::string difference = FirstDifference(clean.afterFirst, run.afterFirst);
            if (const Excused* excuse = FindExcuse(excused, step.name, injection, false, difference)) {
                note(excuse);
                ++figures.excusedAnswers;
            } else {
                ++figures.reportedSuccess;
                figures.problems.push_back(where + ": answered " + std::to_string(run.exitCode) + " but " +
                                           difference);
            }
        }
        if (run.final == clean.final ||
            (injection.kind == winsim::FaultKind::PowerLoss && run.final == cleanRestarted.final)) {
            ++figures.converged;
            continue;
        }
        const std::string difference = FirstDifference(clean.final, run.final);
        if (const Excused* excuse = FindExcuse(excused, step.name, injection, true, difference)) {
            // Listed with its reason in the test.
            note(excuse);
            ++figures.excused;
            ++figures.excusedBy[excuse->reason];
            continue;
        }
        figures.problems.push_back(where + (run.finished ? " (answered " + std::to_string(run.exitCode) + ")" : "") +
                                   ": does not converge: " + difference);
    }
    for (std::size_t i = 0; options.staleListingsFail && i < excused.size(); ++i) {
        const Excused& entry = excused[i];
        if (entry.step == step.name && !used[i]) {
            figures.problems.push_back(step.name + ": listed exception no longer occurs: " + entry.function + " " +
                                       entry.what + (entry.difference.empty() ? "" : " \"" + entry.difference + "\"") +
                                       (entry.convergence ? " (not converging)" : " (answer)"));
        }
    }
    return figures;
}

void Print(std::ostream& out, const std::string& step, const Figures& figures)
{
    const unsigned int judged = figures.points - figures.excused;
    const double share = judged ? 100.0 * figures.converged / judged : 0.0;
    out << "[fault sweep] " << step << ": " << figures.points << " points (" << figures.crashPoints
        << " crash points), " << figures.converged << " converged, " << figures.excused
        << " listed exceptions not converging; " << share << "% of the others converged; "
        << figures.excusedAnswers << " listed answers of success over another machine; " << figures.programCrashes
        << " program crashes, " << figures.undocumented
        << " undocumented exit codes, " << figures.reportedSuccess << " failures reported as success\n";
    for (const auto& entry : figures.excusedBy) {
        out << "[fault sweep] " << step << ":   listed, " << entry.second << " points: " << entry.first << "\n";
    }
}

bool IsDocumented(const std::u16string& command, int exitCode)
{
    if (command == u"/eventlog:register") {
        // -200: the process entry's answer when the library cannot start,
        // whatever the command.
        return exitCode == 0 || static_cast<unsigned int>(exitCode) == 0xC0000001u || exitCode == -200;
    }
    if (exitCode > 0) {
        return true;  // the Windows error code of a failed call
    }
    switch (exitCode) {
    case 0:
    case -1:
    case -100:
    case -101:
    case -200:
    case -202:
    case -203:
    case -204:
    case -205:
        return true;
    default:
        return false;
    }
}

}  // namespace FaultSweep
