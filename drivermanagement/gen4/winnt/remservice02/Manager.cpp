#include "drivermanagement/gen4/winnt/remservice02/Manager.h"

#include <windows.h>

#include <utility>

#include "base/Assert.h"
#include "base/Guid.h"
#include "drivermanagement/BaseLogSource.h"
#include "drivermanagement/gen4/TypeGuid.h"
#include "drivermanagement/gen4/winnt/remservice02/Module.h"
#include "drivermanagement/gen4/winnt/remservice02/Registration.h"
#include "system/Manager.h"
#include "system/Process.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

namespace {

// {6E0F3B9D-27C8-4A51-B3D4-E85A10C6F972}
const GUID kTypeIdentifier = {0x6E0F3B9D, 0x27C8, 0x4A51, {0xB3, 0xD4, 0xE8, 0x5A, 0x10, 0xC6, 0xF9, 0x72}};

}  // namespace

Manager::Manager(const LUnicodeString& serviceName, const LUnicodeString& productName,
                 LPtrRef<BasePeModuleContainer> container)
    : BaseService(serviceName, LPtrRef<BaseSystemModule>(new Module(serviceName, std::move(container))),
                  LPtrRef<BaseServiceRegistration>(new Registration(serviceName, productName))),
      m_imageFileName(Module::ImageFileName(serviceName))
{
    m_parts->AddObject(LPtrRef<BaseObject>(new TypeGuid(serviceName, LCommon::Guid(kTypeIdentifier))));
    m_parts->AddObject(
        LPtrRef<BaseObject>(new BaseLogSource(u"Application", serviceName, Module::SystemRootPath(serviceName))));
}

Manager::~Manager() = default;

unsigned int Manager::IsActiveMeet()
{
    return m_parts->IsInstalled();
}

BaseObject::ActivateResult Manager::Activate()
{
    // Started by the service manager at the next system start, never here.
    return BaseObject::Activate();
}

BaseObject::DeactivateResult Manager::Deactivate()
{
    // A running instance ends by itself once its work is done.
    return BaseObject::Deactivate();
}

unsigned int Manager::IsInstalledUpToDate()
{
    return m_parts->IsInstalledUpToDate();
}

BaseObject::UninstallResult Manager::Uninstall(unsigned int deactivate)
{
    return RemoveIfExpired(deactivate, L_FUNCSIG);
}

BaseObject::PurgeResult Manager::Purge(unsigned int deactivate)
{
    return RemoveIfExpired(deactivate, L_FUNCSIG);
}

BaseObject::UninstallResult Manager::RemoveIfExpired(unsigned int deactivate, const char* signature)
{
    if (IsExpired() == 0) {
        return UninstallResult::StillReferenced;
    }
    switch (Remove(deactivate)) {
    case RemoveResult::Removed:
        return UninstallResult::Removed;
    case RemoveResult::RemovedNeedReboot:
        return UninstallResult::RemovedNeedReboot;
    case RemoveResult::NotInstalled:
        return UninstallResult::NotInstalled;
    }
    RaiseAssertion(signature, __LINE__, "Unreachable point");
}

LUnicodeString Manager::ExpiryCommandLine(const LUnicodeString& systemDirectory, const LUnicodeString& imageFileName)
{
    LUnicodeString commandLine(u"\"");
    commandLine.Append(LCommon::System::Manager::AppendBackslash(systemDirectory));
    commandLine.Append(imageFileName);
    commandLine.Append(LUnicodeString(u"\" can-remove-now"));
    return commandLine;
}

unsigned int Manager::IsExpired()
{
    LUnicodeString commandLine =
        ExpiryCommandLine(LCommon::System::Manager::Instance().GetSystemDirectoryW(), m_imageFileName);
    LPtrRef<LCommon::System::Process> process;
    try {
        process = LCommon::System::Process::Create(commandLine);
    } catch (const LCommon::System::Process::Exception& exception) {
        unsigned int error = exception.GetWindowsError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            // No program left to ask: nothing holds the service any more.
            return 1;
        }
        throw;
    }
    if (process->Wait(ExpiryAnswerTimeout) == 0) {
        // An answer that never comes is no permission to remove.
        return 0;
    }
    return process->GetExitCode() == 0 ? 1 : 0;
}

unsigned int Manager::IsRunning()
{
    // Its own run is short and ends by itself; there is nothing to replace.
    return 0;
}

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
