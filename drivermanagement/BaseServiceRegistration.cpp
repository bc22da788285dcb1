#include "drivermanagement/BaseServiceRegistration.h"

#include <windows.h>

#include "base/Assert.h"
#include "drivermanagement/ServiceKey.h"
#include "system/Environment.h"
#include "system/RegistryKey.h"
#include "system/ServiceControlConfig.h"
#include "system/ServiceControlManager.h"
#include "system/ServiceControlService.h"

namespace DriverManagement {

using LCommon::System::Environment;
using LCommon::System::RegistryKey;
using LCommon::System::ServiceControl::Manager;
using LCommon::System::ServiceControl::Service;

namespace {

const char16_t kWow64Value[] = u"WOW64";
// The mark of a registration this installer created (REG_DWORD 1).
const char16_t kCreatedValue[] = u"InstallerCreated";

// The parts of a path between backslashes, empty ones left out.
LUnicodeStringArray SplitPath(const LUnicodeString& path)
{
    LUnicodeStringArray parts;
    LUnicodeString part;
    for (unsigned int i = 0; i < path.Length(); ++i) {
        const char16_t unit = path.Data()[i];
        if (unit == u'\\') {
            if (part.Length() != 0) {
                parts.Add(part);
            }
            part = LUnicodeString();
        } else {
            part.Append(unit);
        }
    }
    if (part.Length() != 0) {
        parts.Add(part);
    }
    return parts;
}

// The service control manager finds a driver given as X, drivers\X,
// system32\drivers\X or \SystemRoot\system32\drivers\X in the same place;
// all four become the last form. Any other path stays as it is.
LUnicodeString NormalizeDriverPath(const LUnicodeString& path)
{
    static const char16_t* const kPrefix[] = {u"SystemRoot", u"system32", u"drivers"};
    const LUnicodeStringArray parts = SplitPath(path);
    const unsigned int count = parts.Length();
    if (count == 0 || count > 4) {
        return path;
    }
    // The parts before X must be the tail of the fixed prefix.
    const unsigned int skipped = 4 - count;
    for (unsigned int i = 0; i + 1 < count; ++i) {
        if (!parts[i].EqualsNoCase(kPrefix[skipped + i])) {
            return path;
        }
    }
    LUnicodeString result(u"\\SystemRoot\\system32\\drivers\\");
    result.Append(parts[count - 1]);
    return result;
}

// %NAME% references replaced by the variables' values. An unknown variable
// gives nothing, "%%" gives one percent sign, and a reference that is never
// closed is dropped with the rest of the text.
LUnicodeString ExpandReferences(const LUnicodeString& path)
{
    LUnicodeString result;
    const unsigned int length = path.Length();
    unsigned int i = 0;
    while (i < length) {
        const char16_t unit = path.Data()[i];
        if (unit != u'%') {
            result.Append(unit);
            ++i;
            continue;
        }
        unsigned int end = i + 1;
        while (end < length && path.Data()[end] != u'%') {
            ++end;
        }
        if (end == length) {
            break;
        }
        const LUnicodeString name = path.Mid(i + 1, end - i - 1);
        if (name.Length() == 0) {
            result.Append(u'%');
        } else {
            try {
                result.Append(Environment::GetVariable(name));
            } catch (const Environment::VariableNotFoundException&) {
                // An unknown variable contributes nothing.
            }
        }
        i = end + 1;
    }
    return result;
}

// A change of the display name alone; an empty name changes nothing at
// all, which still tells whether the registration is marked for deletion.
void ChangeDisplayNameOnly(Service& service, const LUnicodeString& displayName)
{
    service.ChangeConfig(displayName, static_cast<Service::Type>(SERVICE_NO_CHANGE),
                         static_cast<Service::StartType>(SERVICE_NO_CHANGE),
                         static_cast<Service::ErrorControlType>(SERVICE_NO_CHANGE), LUnicodeString(), LUnicodeString(),
                         nullptr, LUnicodeStringArray(), LUnicodeString(), LUnicodeString());
}

bool SameDependencies(const LUnicodeStringArray& wanted, const LUnicodeStringArray& registered)
{
    if (wanted.Length() != registered.Length()) {
        return false;
    }
    for (unsigned int i = 0; i < wanted.Length(); ++i) {
        if (!wanted[i].EqualsNoCase(registered[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

BaseServiceRegistration::BaseServiceRegistration(LUnicodeString name, LUnicodeString displayName,
                                                 LUnicodeString description, unsigned int serviceType,
                                                 unsigned int startType, unsigned int errorControl,
                                                 LUnicodeString imagePath, LUnicodeString loadOrderGroup,
                                                 LUnicodeStringArray dependencies, LUnicodeString serviceStartName,
                                                 LUnicodeString password)
    : m_name(name),
      m_displayName(displayName),
      m_description(description),
      m_serviceType(serviceType),
      m_startType(startType),
      m_errorControl(errorControl),
      m_imagePath(imagePath),
      m_loadOrderGroup(loadOrderGroup),
      m_dependencies(dependencies),
      m_serviceStartName(serviceStartName),
      m_password(password)
{
}

BaseServiceRegistration::~BaseServiceRegistration() = default;

LUnicodeString BaseServiceRegistration::GetRegistryKeyPath() const
{
    return ServiceKey::Path(m_name);
}

LUnicodeString BaseServiceRegistration::NormalizeImagePath(const LUnicodeString& imagePath) const
{
    if (m_serviceType == Service::KernelDriver) {
        return NormalizeDriverPath(imagePath);
    }
    return ExpandReferences(imagePath);
}

unsigned int BaseServiceRegistration::IsRegistryKeyPresent()
{
    try {
        RegistryKey::GetLocalMachine()->Open(GetRegistryKeyPath(), RegistryKey::AccessRead);
        return 1;
    } catch (const RegistryKey::KeyNotFoundException&) {
        return 0;
    }
}

unsigned int BaseServiceRegistration::IsInstalled()
{
    try {
        LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
        Service::Open(manager, m_name, Service::AccessUserDefinedControl);
        return 1;
    } catch (const Service::NotFoundException&) {
        return 0;
    } catch (const Manager::AccessDeniedException&) {
        return IsRegistryKeyPresent();
    } catch (const Service::AccessDeniedException&) {
        return IsRegistryKeyPresent();
    }
}

unsigned int BaseServiceRegistration::IsInstalledUpToDate()
{
    LPtrRef<Manager> manager;
    try {
        manager = Manager::OpenLocalManager(Manager::AccessConnect);
    } catch (const Manager::AccessDeniedException&) {
        return IsInstalled();
    }
    LPtrRef<Service> service;
    try {
        service = Service::Open(manager, m_name, Service::AccessQueryConfig);
    } catch (const Service::NotFoundException&) {
        return 0;
    } catch (const Service::AccessDeniedException&) {
        return IsInstalled();
    }
    LPtrRef<Service::Config> config = service->QueryConfig();

    if (config->GetType() != m_serviceType || config->GetStartType() != m_startType ||
        config->GetErrorControl() != m_errorControl) {
        return 0;
    }
    if (IsCreationUnfinished(*config)) {
        return 0;
    }
    if (m_imagePath.Length() != 0 &&
        !NormalizeImagePath(m_imagePath).EqualsNoCase(NormalizeImagePath(config->GetBinaryPathName()))) {
        return 0;
    }
    if (m_loadOrderGroup.Length() != 0 && m_loadOrderGroup != config->GetLoadOrderGroup()) {
        return 0;
    }
    if (m_dependencies.Length() != 0 && !SameDependencies(m_dependencies, config->GetDependencies())) {
        return 0;
    }
    if (m_serviceStartName.Length() != 0 && !m_serviceStartName.EqualsNoCase(config->GetServiceStartName())) {
        return 0;
    }
    // A creation interrupted before the description was set, or someone
    // else's text, is set right by the next install.
    if (m_description.Length() != 0) {
        try {
            if (service->QueryDescription() != m_description) {
                return 0;
            }
        } catch (const Service::NotSupportedException&) {
            // Systems without service descriptions.
        }
    }
    return 1;
}

LUnicodeString BaseServiceRegistration::CreationDisplayName() const
{
    // Unique like every display name, and nobody else's.
    LUnicodeString name = m_name;
    name.Append(u" (being installed)");
    return name;
}

bool BaseServiceRegistration::IsCreationUnfinished(const Service::Config& config) const
{
    return m_marksCreation && config.GetDisplayName().EqualsNoCase(CreationDisplayName());
}

void BaseServiceRegistration::ClaimCreated()
{
    LPtrRef<RegistryKey> key = RegistryKey::GetLocalMachine()->Open(GetRegistryKeyPath(), RegistryKey::AccessWrite);
    if (m_marksCreation) {
        key->SetValue(kCreatedValue, RegistryKey::Value::CreateInt32(1));
    }
    // Windows marks a service that a 32-bit program creates on a 64-bit
    // system; the installer's services are native whatever built them.
    try {
        key->DeleteValue(kWow64Value);
    } catch (const RegistryKey::NotFoundException&) {
        // Nothing to take away.
    }
}

unsigned int BaseServiceRegistration::IsCreatedByInstaller()
{
    LPtrRef<RegistryKey::Value> value = ServiceKey::FindValue(GetRegistryKeyPath(), kCreatedValue);
    return value && value->GetType() == REG_DWORD && value->GetData().Size() >= 4 && value->GetInt32Data() == 1 ? 1 : 0;
}

InstallResult BaseServiceRegistration::Install(unsigned int /*activate*/)
{
    if (IsInstalledUpToDate()) {
        // A registration marked for deletion still answers like a live one
        // until it goes at the next restart: taking it as current would
        // lose the service. A change that changes nothing tells.
        try {
            LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
            LPtrRef<Service> service = Service::Open(manager, m_name, Service::AccessChangeConfig);
            ChangeDisplayNameOnly(*service, LUnicodeString());
        } catch (const Service::MarkedForDeleteException&) {
            throw NeedRebootImmediatelyException(L_FUNCSIG, __LINE__);
        } catch (const Manager::AccessDeniedException&) {
            // Whoever may not change it cannot tell; the query's answer stands.
        } catch (const Service::AccessDeniedException&) {
        }
        return InstallResult::AlreadyUpToDate;
    }

    if (IsInstalled()) {
        LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
        LPtrRef<Service> service = Service::Open(
            manager, m_name,
            m_marksCreation ? static_cast<Service::AccessType>(Service::AccessChangeConfig | Service::AccessQueryConfig)
                            : Service::AccessChangeConfig);
        if (m_marksCreation && IsCreationUnfinished(*service->QueryConfig())) {
            // Our own creation, cut short before its mark: claimed before
            // anything else changes, so that no later step can lose it.
            ClaimCreated();
        }
        try {
            service->ChangeConfig(m_displayName, static_cast<Service::Type>(m_serviceType),
                                  static_cast<Service::StartType>(m_startType),
                                  static_cast<Service::ErrorControlType>(m_errorControl), m_imagePath,
                                  m_loadOrderGroup, nullptr, m_dependencies, m_serviceStartName, m_password);
        } catch (const Service::MarkedForDeleteException&) {
            // The old registration is deleted but still held: only a restart
            // frees the name.
            throw NeedRebootImmediatelyException(L_FUNCSIG, __LINE__);
        }
        try {
            service->ChangeDescription(m_description);
        } catch (const Service::NotSupportedException&) {
            // Systems without service descriptions.
        }
        return InstallResult::Updated;
    }

    LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessCreateService);
    LPtrRef<Service> service =
        Service::Create(manager, m_name, m_marksCreation ? CreationDisplayName() : m_displayName, Service::AccessAll,
                        static_cast<Service::Type>(m_serviceType),
                        static_cast<Service::StartType>(m_startType),
                        static_cast<Service::ErrorControlType>(m_errorControl), m_imagePath, m_loadOrderGroup,
                        nullptr, m_dependencies, m_serviceStartName, m_password);
    try {
        ClaimCreated();
    } catch (const LBaseException&) {
        // A registration left without its mark (or its WOW64 value) would
        // pass for current, and as someone else's, from now on: it goes
        // again, so that the next install creates it afresh.
        try {
            service->Delete();
        } catch (const LBaseException&) {
            // The first failure is the one to report.
        }
        throw;
    }
    if (m_marksCreation) {
        // Marked: the registration may now carry its own name.
        ChangeDisplayNameOnly(*service, m_displayName);
    }
    try {
        service->ChangeDescription(m_description);
    } catch (const Service::NotSupportedException&) {
        // Systems without service descriptions.
    }
    return InstallResult::Installed;
}

RemoveResult BaseServiceRegistration::Remove(unsigned int /*deactivate*/)
{
    try {
        LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
        LPtrRef<Service> service = Service::Open(manager, m_name, Service::AccessDelete);
        service->Delete();
        return RemoveResult::Removed;
    } catch (const Service::NotFoundException&) {
        return RemoveResult::NotInstalled;
    } catch (const Service::MarkedForDeleteException&) {
        return RemoveResult::RemovedNeedReboot;
    }
}

}  // namespace DriverManagement
