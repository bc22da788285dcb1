// Makes winsim API functions fail on chosen calls, so that every error path of
// the program can be driven.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class FaultInjector {
public:
    // The callNumber-th call of the function from now on (1 = the next call)
    // fails: it sets the last error to `error` and returns its failure value.
    void FailOnCall(const std::string& function, unsigned int callNumber, DWORD error);
    // Every call from the callNumber-th one from now on fails.
    void FailFromCall(const std::string& function, unsigned int callNumber, DWORD error);
    void Clear();

    // Calls of the function so far (whether they failed or not).
    unsigned int CallCount(const std::string& function) const;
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
    };
    std::vector<ArmedFault> ArmedFaults() const;

    // Counts a call of the function; true when a fault fires for it, with
    // the error to report in *error.
    bool OnCall(const char* function, DWORD* error);

private:
    struct Fault {
        unsigned int firstCall;  // absolute call number
        bool persistent;
        bool fired;
        DWORD error;
    };

    void Arm(const std::string& function, unsigned int callNumber, DWORD error, bool persistent);

    std::map<std::string, unsigned int> m_callCounts;
    std::map<std::string, std::vector<Fault>> m_faults;
};

}  // namespace winsim
