#include <winsim/FaultInjector.h>

#include <winsim/errors.h>

#include <stdexcept>

namespace winsim {

void FaultInjector::FailOnCall(const std::string& function, unsigned int callNumber, DWORD error)
{
    Arm(function, callNumber, error, false, FaultKind::Fail);
}

void FaultInjector::FailFromCall(const std::string& function, unsigned int callNumber, DWORD error)
{
    Arm(function, callNumber, error, true, FaultKind::Fail);
}

void FaultInjector::CrashOnCall(const std::string& function, unsigned int callNumber, FaultKind kind)
{
    if (kind == FaultKind::Fail) {
        throw std::invalid_argument("winsim: a crash point of " + function + " needs the kind Crash or PowerLoss");
    }
    Arm(function, callNumber, ERROR_PROCESS_ABORTED, false, kind);
}

void FaultInjector::Arm(const std::string& function, unsigned int callNumber, DWORD error, bool persistent,
                        FaultKind kind)
{
    if (callNumber == 0) {
        throw std::invalid_argument("winsim: fault call numbers count from 1 (the next call of " + function + ")");
    }
    m_faults[function].push_back(Fault{CallCount(function) + callNumber, persistent, false, error, kind});
}

void FaultInjector::Clear()
{
    m_faults.clear();
}

unsigned int FaultInjector::CallCount(const std::string& function) const
{
    auto it = m_callCounts.find(function);
    return it == m_callCounts.end() ? 0 : it->second;
}

std::vector<std::string> FaultInjector::PendingFaults() const
{
    std::vector<std::string> pending;
    for (const auto& entry : m_faults) {
        for (const Fault& fault : entry.second) {
            if (!fault.fired) {
                pending.push_back(entry.first);
                break;
            }
        }
    }
    return pending;
}

std::vector<FaultInjector::ArmedFault> FaultInjector::ArmedFaults() const
{
    std::vector<ArmedFault> armed;
    for (const auto& entry : m_faults) {
        const unsigned int calls = CallCount(entry.first);
        for (const Fault& fault : entry.second) {
            if (fault.firstCall > calls) {
                armed.push_back(ArmedFault{entry.first, fault.firstCall - calls, fault.error, fault.persistent, fault.kind});
            } else if (fault.persistent) {
                armed.push_back(ArmedFault{entry.first, 1, fault.error, true, fault.kind});
            }
        }
    }
    return armed;
}

bool FaultInjector::OnCall(const char* function, DWORD* error, FaultKind* kind)
{
    if (m_ended) {
        // The process is gone: what its unwinding still calls reaches nothing.
        *error = ERROR_PROCESS_ABORTED;
        if (kind) *kind = FaultKind::Fail;
        return true;
    }
    unsigned int call = ++m_callCounts[function];
    auto it = m_faults.find(function);
    if (it == m_faults.end()) {
        return false;
    }
    for (Fault& fault : it->second) {
        if (call == fault.firstCall || (fault.persistent && call > fault.firstCall)) {
            fault.fired = true;
            *error = fault.error;
            if (kind) *kind = fault.kind;
            if (fault.kind != FaultKind::Fail) {
                m_ended = true;
                m_endedByPowerLoss = fault.kind == FaultKind::PowerLoss;
                m_endedAt = function;
            }
            return true;
        }
    }
    return false;
}

void FaultInjector::ClearProcessEnded()
{
    m_ended = false;
    m_endedByPowerLoss = false;
    m_endedAt.clear();
}

}  // namespace winsim
