// Lifetime references kept in the registry, under the driver's service key:
//   LifeTime            "Auto"  REG_DWORD  1: installed here, may go once unreferenced
//   LifeTime\<unique>   "Mode"  REG_DWORD  0: bound to "File", 1: bound to "Time"
//                       "File"  REG_SZ     the holder's program file (mode 0)
//                       "Time"  REG_BINARY 8-byte file time of the last attach (mode 1)
// A holder on a local fixed disk lives as long as its file does; one on any
// other medium (network, UNC, removable, optical) cannot be checked later,
// so it lives 30 days after its last attach.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLifeTime.h"
#include "system/RegistryKey.h"

namespace DriverManagement {

class GenericLifeTime : public BaseLifeTime {
public:
    // The holder's program file on a SUBST drive is recorded by its path on
    // the real drive, so the drive type and later existence checks see the
    // medium the file really lies on.
    GenericLifeTime(LUnicodeString serviceName, LUnicodeString unique, LUnicodeString filePathName);

    unsigned int IsAttached() override;
    unsigned int IsThereSomethingToDetach() override;
    void Attach(unsigned int automatic) override;
    void Detach() override;
    unsigned int Purge() override;
    unsigned int IsExpired() override;

protected:
    ~GenericLifeTime() override;

    // True for a holder referenced by its file: not a UNC path, and on a
    // fixed volume.
    bool IsFileBoundHolder();
    const LUnicodeString& GetUnique() const { return m_unique; }
    const LUnicodeString& GetFilePathName() const { return m_filePathName; }
    void CheckUnique() const;
    void CheckFilePathName() const;

private:
    // Whether Attach has nothing to write. With `refreshable`, a time-bound
    // holder counts as attached only where its time stamp cannot be renewed.
    unsigned int QueryAttached(bool refreshable);
    // Raises ObjectNotFoundException when the driver has no service key.
    LPtrRef<LCommon::System::RegistryKey> OpenServiceKey(LCommon::System::RegistryKey::AccessType access);

    LUnicodeString m_keyPath;
    LUnicodeString m_unique;
    LUnicodeString m_filePathName;
};

}  // namespace DriverManagement
