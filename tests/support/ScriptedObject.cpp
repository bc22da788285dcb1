#include "support/ScriptedObject.h"

#include <gtest/gtest.h>

#include <utility>

namespace TestSupport {

using namespace DriverManagement;

namespace {

const char* const g_callNames[ScriptedObject::CallCount] = {
    "IsActiveMeet",        "Activate",         "Deactivate",      "IsInstalled",
    "IsInstalledUpToDate", "Install",          "Update",          "Remove",
    "Uninstall",           "Purge",            "IsExpired",       "IsReferenceAttached",
    "IsThereReferenceToDetach", "AttachReference", "DetachReference",
};

}  // namespace

std::string CallLog::Text() const
{
    std::string text;
    for (const std::string& entry : m_entries) {
        if (!text.empty()) {
            text += ' ';
        }
        text += entry;
    }
    return text;
}

ScriptedObject::ScriptedObject(const std::string& name, std::shared_ptr<CallLog> log)
    : m_name(name), m_log(log ? std::move(log) : std::make_shared<CallLog>())
{
}

LPtrRef<ScriptedObject> ScriptedObject::Create(const std::string& name, std::shared_ptr<CallLog> log)
{
    return LPtrRef<ScriptedObject>(new ScriptedObject(name, std::move(log)));
}

ScriptedObject& ScriptedObject::Answer(Call query, unsigned int value)
{
    m_scripted[Index(query)] = true;
    m_values[Index(query)] = value;
    return *this;
}

ScriptedObject& ScriptedObject::Throws(Call call, Raise raise)
{
    m_raise[Index(call)] = std::move(raise);
    return *this;
}

bool ScriptedObject::Enter(Call call, const std::string& argument, unsigned int& value)
{
    ++m_calls[Index(call)];
    m_log->Record(m_name + "." + g_callNames[Index(call)] + "(" + argument + ")");
    if (m_raise[Index(call)]) {
        m_raise[Index(call)]();
    }
    value = m_values[Index(call)];
    return m_scripted[Index(call)];
}

bool ScriptedObject::Enter(Call call, unsigned int argument, unsigned int& value)
{
    return Enter(call, std::to_string(argument), value);
}

unsigned int ScriptedObject::Unscripted(Call call)
{
    ADD_FAILURE() << m_name << "." << g_callNames[Index(call)] << " was called but not scripted";
    return 0;
}

unsigned int ScriptedObject::IsActiveMeet()
{
    unsigned int value = 0;
    return Enter(Call::IsActiveMeet, "", value) ? value : BaseObject::IsActiveMeet();
}

ActivateResult ScriptedObject::Activate()
{
    unsigned int value = 0;
    return Enter(Call::Activate, "", value) ? static_cast<ActivateResult>(value) : BaseObject::Activate();
}

DeactivateResult ScriptedObject::Deactivate()
{
    unsigned int value = 0;
    return Enter(Call::Deactivate, "", value) ? static_cast<DeactivateResult>(value) : BaseObject::Deactivate();
}

unsigned int ScriptedObject::IsInstalled()
{
    unsigned int value = 0;
    return Enter(Call::IsInstalled, "", value) ? value : Unscripted(Call::IsInstalled);
}

unsigned int ScriptedObject::IsInstalledUpToDate()
{
    unsigned int value = 0;
    return Enter(Call::IsInstalledUpToDate, "", value) ? value : BaseObject::IsInstalledUpToDate();
}

InstallResult ScriptedObject::Install(unsigned int activate)
{
    unsigned int value = 0;
    return static_cast<InstallResult>(Enter(Call::Install, activate, value) ? value : Unscripted(Call::Install));
}

UpdateResult ScriptedObject::Update(unsigned int activate)
{
    unsigned int value = 0;
    return Enter(Call::Update, activate, value) ? static_cast<UpdateResult>(value) : BaseObject::Update(activate);
}

RemoveResult ScriptedObject::Remove(unsigned int deactivate)
{
    unsigned int value = 0;
    return static_cast<RemoveResult>(Enter(Call::Remove, deactivate, value) ? value : Unscripted(Call::Remove));
}

UninstallResult ScriptedObject::Uninstall(unsigned int deactivate)
{
    unsigned int value = 0;
    return Enter(Call::Uninstall, deactivate, value) ? static_cast<UninstallResult>(value)
                                                     : BaseObject::Uninstall(deactivate);
}

PurgeResult ScriptedObject::Purge(unsigned int deactivate)
{
    unsigned int value = 0;
    return Enter(Call::Purge, deactivate, value) ? static_cast<PurgeResult>(value) : BaseObject::Purge(deactivate);
}

unsigned int ScriptedObject::IsExpired()
{
    unsigned int value = 0;
    return Enter(Call::IsExpired, "", value) ? value : BaseObject::IsExpired();
}

unsigned int ScriptedObject::IsReferenceAttached()
{
    unsigned int value = 0;
    return Enter(Call::IsReferenceAttached, "", value) ? value : BaseObject::IsReferenceAttached();
}

unsigned int ScriptedObject::IsThereReferenceToDetach()
{
    unsigned int value = 0;
    return Enter(Call::IsThereReferenceToDetach, "", value) ? value : BaseObject::IsThereReferenceToDetach();
}

void ScriptedObject::AttachReference()
{
    unsigned int value = 0;
    Enter(Call::AttachReference, "", value);
}

void ScriptedObject::DetachReference()
{
    unsigned int value = 0;
    Enter(Call::DetachReference, "", value);
}

}  // namespace TestSupport
