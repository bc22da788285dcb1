// Makes winsim API functions fail on chosen calls, so that every error path of
// the program can be driven, or end the program's process there (a crash
// point), so that every interruption can be driven too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

// What happens at a fault's call.
enum class FaultKind {
    Fail,       // the call fails with the fault's error
    Crash,      // the process is killed at the call; the machine goes on
    PowerLoss,  // the process ends at the call and the machine restarts
};

class FaultInjector {
public:
    // The callNumber-th call of the function from now on (1 = the next call)
    // fails: it sets the last error to `error` and returns its failure value.
    void FailOnCall(const std::string& function, unsigned int callNumber, DWORD error);
    // Every call from the callNumber-th one from now on fails.
    void FailFromCall(const std::string& function, unsigned int callNumber, DWORD error);
    // The callNumber-th call from now on does not happen: the process ends
    // there (kind Crash or PowerLoss), before the call changes anything.
    void CrashOnCall(const std::string& function, unsigned int callNumber, FaultKind kind);
    // Disarms every fault (an ended process stays ended).
    void Clear();

    // Calls of the function so far (whether they failed or not).
    unsigned int CallCount(const std::string& function) const;
    // Every function called so far with its count; lets a test find the
    // calls a run makes without naming them beforehand.
    const std::map<std::string, unsigned int>& CallCounts() const { return m_callCounts; }
    // Functions called so far that cannot fail on Windows (no Fail fault
    // may be armed on them).
    bool IsInfallible(const std::string& function) const { return m_infallible.count(function) != 0; }
    void NoteInfallible(const char* function) { m_infallible.insert(function); }
    // Functions with an armed fault that has not fired yet; lets a test
    // notice a misspelt name or a call that never came.
    std::vector<std::string> PendingFaults() const;

    // A fault that can still fire, counted from the calls so far (1 = the
    // next call); by function name, then in the order they were armed.
    struct ArmedFault {
        std::string function;
        unsigned int callNumber;
        DWORD error;
        bool persistent;  // every call from that one on fails
        FaultKind kind = FaultKind::Fail;
    };
    std::vector<ArmedFault> ArmedFaults() const;

    // Counts a call of the function; true when a fault fires for it, with
    // the error to report in *error and, when asked, its kind in *kind.
    // After a crash point fired, every call fails uncounted with
    // ERROR_PROCESS_ABORTED (see ProcessEnded).
    bool OnCall(const char* function, DWORD* error, FaultKind* kind = nullptr);

    // A crash point fired and the process has not been cleaned up yet: the
    // unwinding program may still call functions (its destructors), which
    // must change nothing on the machine.
    bool ProcessEnded() const { return m_ended; }
    bool EndedByPowerLoss() const { return m_ended && m_endedByPowerLoss; }
    // The crash point that ended the process (function name), empty if none.
    const std::string& EndedAt() const { return m_endedAt; }
    // The ended process has been cleaned up; calls count again.
    void ClearProcessEnded();

private:
    struct Fault {
        unsigned int firstCall;  // absolute call number
        bool persistent;
        bool fired;
        DWORD error;
        FaultKind kind;
    };

    void Arm(const std::string& function, unsigned int callNumber, DWORD error, bool persistent, FaultKind kind);

    std::map<std::string, unsigned int> m_callCounts;
    std::map<std::string, std::vector<Fault>> m_faults;
    std::set<std::string> m_infallible;
    bool m_ended = false;
    bool m_endedByPowerLoss = false;
    std::string m_endedAt;
};

}  // namespace winsim
