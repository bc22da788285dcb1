// A BaseObject whose answers, results and exceptions are chosen by the test,
// and which records every call it receives in a log that several objects can
// share, so that the order of calls across a composite is visible.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/LPtrRef.h"
#include "drivermanagement/BaseObject.h"

namespace TestSupport {

// Calls in the order received, as "name.Operation(argument)" or "name.Query()".
class CallLog {
public:
    void Record(const std::string& entry) { m_entries.push_back(entry); }
    const std::vector<std::string>& Entries() const { return m_entries; }
    // The entries joined by single spaces; handy in assertions.
    std::string Text() const;
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::string> m_entries;
};

class ScriptedObject : public DriverManagement::BaseObject {
public:
    // Every virtual operation of BaseObject, in declaration order.
    enum class Call {
        IsActiveMeet,
        Activate,
        Deactivate,
        IsInstalled,
        IsInstalledUpToDate,
        Install,
        Update,
        Remove,
        Uninstall,
        Purge,
        IsExpired,
        IsReferenceAttached,
        IsThereReferenceToDetach,
        AttachReference,
        DetachReference,
    };
    static const unsigned int CallCount = static_cast<unsigned int>(Call::DetachReference) + 1;

    // Something that throws the chosen exception when called.
    typedef std::function<void()> Raise;

    // With no log of its own the object records into a private one.
    static LPtrRef<ScriptedObject> Create(const std::string& name, std::shared_ptr<CallLog> log = nullptr);

    // Fixes the answer of a query (IsInstalled, IsExpired, ...).
    ScriptedObject& Answer(Call query, unsigned int value);
    // Fixes the result of an operation. Any value may be given, also one
    // outside the operation's enumeration (as a number or a cast).
    template <class Result>
    ScriptedObject& Returns(Call operation, Result result)
    {
        return Answer(operation, static_cast<unsigned int>(result));
    }
    // The same, for the operation the enumeration belongs to. Purge shares
    // UninstallResult, so this form scripts Uninstall; script Purge with the
    // form above.
    template <class Result>
    ScriptedObject& Returns(Result result)
    {
        return Returns(OperationOf(result), result);
    }
    // The call is recorded, then `raise` is called; it is expected to throw.
    ScriptedObject& Throws(Call call, Raise raise);

    // A Raise that throws a copy of `exception` (with its dynamic type as given).
    template <class E>
    static Raise Raising(const E& exception)
    {
        return [exception]() { throw exception; };
    }

    // How often the call was received.
    unsigned int Calls(Call call) const { return m_calls[Index(call)]; }
    const std::string& Name() const { return m_name; }
    const std::shared_ptr<CallLog>& Log() const { return m_log; }

    // An operation that is not scripted does what BaseObject does; the pure
    // ones (IsInstalled, Install, Remove) fail the running test and give 0.
    unsigned int IsActiveMeet() override;
    ActivateResult Activate() override;
    DeactivateResult Deactivate() override;
    unsigned int IsInstalled() override;
    unsigned int IsInstalledUpToDate() override;
    InstallResult Install(unsigned int activate) override;
    UpdateResult Update(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;
    UninstallResult Uninstall(unsigned int deactivate) override;
    PurgeResult Purge(unsigned int deactivate) override;
    unsigned int IsExpired() override;
    unsigned int IsReferenceAttached() override;
    unsigned int IsThereReferenceToDetach() override;
    void AttachReference() override;
    void DetachReference() override;

private:
    ScriptedObject(const std::string& name, std::shared_ptr<CallLog> log);

    static unsigned int Index(Call call) { return static_cast<unsigned int>(call); }
    static Call OperationOf(InstallResult) { return Call::Install; }
    static Call OperationOf(UpdateResult) { return Call::Update; }
    static Call OperationOf(RemoveResult) { return Call::Remove; }
    static Call OperationOf(UninstallResult) { return Call::Uninstall; }
    static Call OperationOf(ActivateResult) { return Call::Activate; }
    static Call OperationOf(DeactivateResult) { return Call::Deactivate; }
    // Records the call and raises when scripted to; true with `value` set
    // when a value is scripted.
    bool Enter(Call call, const std::string& argument, unsigned int& value);
    bool Enter(Call call, unsigned int argument, unsigned int& value);
    unsigned int Unscripted(Call call);

    std::string m_name;
    std::shared_ptr<CallLog> m_log;
    bool m_scripted[CallCount] = {};
    unsigned int m_values[CallCount] = {};
    Raise m_raise[CallCount];
    unsigned int m_calls[CallCount] = {};
};

}  // namespace TestSupport
