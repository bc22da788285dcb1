// A DriverInstaller whose component set is one scripted object that receives
// each command's operation unfolded, so any value reaches the command.
#pragma once

#include "app/DriverInstaller.h"
#include "drivermanagement/BaseIndependedComplexObject.h"
#include "support/ScriptedObject.h"

namespace TestSupport {

class ScriptedComposite : public DriverManagement::BaseIndependedComplexObject {
public:
    explicit ScriptedComposite(LPtrRef<ScriptedObject> script) : m_script(script) {}

    DriverManagement::InstallResult Install(unsigned int activate) override { return m_script->Install(activate); }
    DriverManagement::UninstallResult Uninstall(unsigned int deactivate) override
    {
        return m_script->Uninstall(deactivate);
    }
    DriverManagement::RemoveResult Remove(unsigned int deactivate) override { return m_script->Remove(deactivate); }
    void AttachReference() override { m_script->AttachReference(); }
    void DetachReference() override { m_script->DetachReference(); }

private:
    LPtrRef<ScriptedObject> m_script;
};

class TestInstaller : public DriverInstaller {
public:
    explicit TestInstaller(LPtrRef<ScriptedObject> script)
        : DriverInstaller(LPtrRef<DriverManagement::BaseIndependedComplexObject>(new ScriptedComposite(script)))
    {
    }
    explicit TestInstaller(LPtrRef<DriverManagement::BaseIndependedComplexObject> composite)
        : DriverInstaller(composite)
    {
    }
};

}  // namespace TestSupport
