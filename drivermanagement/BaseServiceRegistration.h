// A service (a kernel driver or a Win32 service) as the service control
// manager knows it: whether it is registered, whether the registration is
// the wanted one, and creating, reconfiguring or deleting it. The
// configuration is written only through the service control manager.
#pragma once

#include "base/LUnicodeString.h"
#include "base/LUnicodeStringArray.h"
#include "drivermanagement/BaseObject.h"
#include "system/ServiceControlService.h"

namespace DriverManagement {

class BaseServiceRegistration : public BaseObject {
public:
    // Empty strings and an empty dependency list are "not wanted": they are
    // passed as null and never compared.
    BaseServiceRegistration(LUnicodeString name, LUnicodeString displayName, LUnicodeString description,
                            unsigned int serviceType, unsigned int startType, unsigned int errorControl,
                            LUnicodeString imagePath, LUnicodeString loadOrderGroup,
                            LUnicodeStringArray dependencies, LUnicodeString serviceStartName,
                            LUnicodeString password);

    // Falls back on the service's registry key where the service control
    // manager denies access.
    unsigned int IsInstalled() override;
    // Type, start, error control, image path, group, dependencies (in
    // order), account and, where the system keeps one, the description; the
    // display name and password never count, except that a registration
    // still carrying its creation name (see MarkCreation) is not current.
    unsigned int IsInstalledUpToDate() override;
    // Creates the service, or reconfigures a registered one that differs.
    // Never asks for a reboot; a registration still marked for deletion
    // raises NeedRebootImmediatelyException.
    InstallResult Install(unsigned int activate) override;
    // Deletes the registration; one already marked for deletion reports
    // RemovedNeedReboot.
    RemoveResult Remove(unsigned int deactivate) override;

    // Nonzero when the service's key exists under the services key.
    virtual unsigned int IsRegistryKeyPresent();
    // Nonzero when this installer created the registration (see
    // MarkCreation); a registration someone else made, or an older release
    // made, carries no mark. A failed read raises.
    unsigned int IsCreatedByInstaller();

    const LUnicodeString& GetName() const { return m_name; }
    // "System\CurrentControlSet\Services\" and the name, below HKLM.
    LUnicodeString GetRegistryKeyPath() const;
    // The image path as the comparison sees it: driver paths in the one
    // \SystemRoot\system32\drivers\ form, environment references of other
    // services expanded.
    LUnicodeString NormalizeImagePath(const LUnicodeString& imagePath) const;

protected:
    ~BaseServiceRegistration() override;

    // From now on a registration this object creates is marked as created
    // by this installer, in the service's own key, in the same step as the
    // creation: if the mark cannot be written the registration is deleted
    // again, so that no registration of ours is left unmarked. Until it is
    // marked the registration carries a display name of its own (see
    // CreationDisplayName), which the service manager writes with the
    // registration itself: a run that finds that name finds a creation of
    // ours that ended before its mark, and marks it.
    void MarkCreation() { m_marksCreation = true; }

    // The display name a marked registration is created with: the
    // service's name and " (being installed)".
    LUnicodeString CreationDisplayName() const;
    bool IsCreationUnfinished(const LCommon::System::ServiceControl::Service::Config& config) const;
    // Writes the mark (where this object marks its registrations) and
    // takes away the WOW64 value.
    void ClaimCreated();

    LUnicodeString m_name;
    LUnicodeString m_displayName;
    LUnicodeString m_description;
    unsigned int m_serviceType;
    unsigned int m_startType;
    unsigned int m_errorControl;
    LUnicodeString m_imagePath;
    LUnicodeString m_loadOrderGroup;
    LUnicodeStringArray m_dependencies;
    LUnicodeString m_serviceStartName;
    LUnicodeString m_password;
    bool m_marksCreation = false;
};

}  // namespace DriverManagement
