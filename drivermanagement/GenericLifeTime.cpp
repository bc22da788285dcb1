#include "drivermanagement/GenericLifeTime.h"

#include <windows.h>

#include <cstdint>

#include "base/Assert.h"
#include "base/SharedNames.h"
#include "base/SystemErrorException.h"
#include "drivermanagement/ServiceKey.h"
#include "system/File.h"
#include "system/SystemFronts.h"
#include "system/Manager.h"

namespace DriverManagement {

using LCommon::System::File;
using LCommon::System::Manager;
using LCommon::System::RegistryKey;

namespace {

const char16_t kLifeTimeKey[] = QM_UTF16(QM_LIFETIME_KEY);
const char16_t kAutoValue[] = QM_UTF16(QM_LIFETIME_AUTO);
const char16_t kModeValue[] = QM_UTF16(QM_HOLDER_MODE);
const char16_t kFileValue[] = QM_UTF16(QM_HOLDER_FILE);
const char16_t kTimeValue[] = QM_UTF16(QM_HOLDER_TIME);

const uint32_t kFileBound = QM_HOLDER_BOUND_TO_FILE;
const uint32_t kTimeBound = QM_HOLDER_BOUND_TO_TIME;

const unsigned long long kTimeBoundLife = QM_HOLDER_TIME_LIFE;

// Values of the wrong type or size read as absent: they never make an
// operation fail.
LPtrRef<RegistryKey::Value> FindValue(RegistryKey& key, const char16_t* name)
{
    try {
        return key.GetValue(name);
    } catch (const RegistryKey::NotFoundException&) {
        return LPtrRef<RegistryKey::Value>();
    }
}

bool GetDword(RegistryKey& key, const char16_t* name, uint32_t& number)
{
    LPtrRef<RegistryKey::Value> value = FindValue(key, name);
    if (!value || value->GetType() != REG_DWORD || value->GetData().Size() < sizeof(uint32_t)) {
        return false;
    }
    number = value->GetInt32Data();
    return true;
}

bool GetString(RegistryKey& key, const char16_t* name, LUnicodeString& text)
{
    LPtrRef<RegistryKey::Value> value = FindValue(key, name);
    if (!value || value->GetType() != REG_SZ) {
        return false;
    }
    text = value->GetStringData();
    return true;
}

// Whether the time stamp of a time-bound holder is younger than 30 days.
bool IsTimeLive(RegistryKey& holder)
{
    LPtrRef<RegistryKey::Value> value = FindValue(holder, kTimeValue);
    if (!value || value->GetType() != REG_BINARY || value->GetData().Size() != 8) {
        return false;
    }
    const unsigned char* bytes = value->GetData().Data();
    unsigned long long time = 0;
    for (int i = 7; i >= 0; --i) {
        time = (time << 8) | bytes[i];
    }
    return Manager::Instance().GetSystemTime() < time + kTimeBoundLife;
}

LBuffer TimeBytes(unsigned long long time)
{
    unsigned char bytes[8];
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(time & 0xFF);
        time >>= 8;
    }
    return LBuffer(bytes, sizeof(bytes));
}

void DeleteValueIfAny(RegistryKey& key, const char16_t* name)
{
    try {
        key.DeleteValue(name);
    } catch (const RegistryKey::ValueNotFoundException&) {
    }
}

// Deletes a holder key with everything below it; one that another installer
// removed meanwhile is already where it should be.
void DeleteHolder(RegistryKey& lifeTime, const LUnicodeString& name)
{
    try {
        lifeTime.Reopen(RegistryKey::AccessAll)->DeleteTree(name);
    } catch (const RegistryKey::KeyNotFoundException&) {
    }
}

// Whether the record of any holder no longer protects the driver.
bool IsStaleHolder(RegistryKey& lifeTime, const LUnicodeString& name)
{
    LPtrRef<RegistryKey> holder;
    try {
        holder = lifeTime.Open(name, RegistryKey::AccessRead);
    } catch (const RegistryKey::Exception&) {
        return true;
    }
    uint32_t mode = 0;
    if (!GetDword(*holder, kModeValue, mode)) {
        return true;
    }
    if (mode == kTimeBound) {
        return !IsTimeLive(*holder);
    }
    if (mode != kFileBound) {
        return true;
    }
    LUnicodeString file;
    if (!GetString(*holder, kFileValue, file)) {
        return true;
    }
    try {
        return File::IsExist(file) == 0;
    } catch (const File::AccessDeniedException&) {
        // A file we may not look at may well still be there.
        return false;
    } catch (const File::Exception&) {
        return true;
    }
}

}  // namespace

GenericLifeTime::GenericLifeTime(LUnicodeString serviceName, LUnicodeString unique, LUnicodeString filePathName)
    : m_keyPath(ServiceKey::Path(serviceName)), m_unique(unique), m_filePathName(filePathName)
{
    // Without a name the path would lead to the Services key itself.
    L_CHECK(serviceName.Length() != 0);
    // The 9x family has no DOS-device query; the install command refuses
    // those systems, and building the components must not fail before it.
    if (m_filePathName.Length() != 0 && LCommon::System::AreWideFunctionsAvailable()) {
        try {
            m_filePathName = File::ResolveSubstDriveInFullPath(m_filePathName);
        } catch (const File::AccessDeniedException&) {
            // The drive's mapping is hidden from us: keep the path as given.
        }
    }
}

GenericLifeTime::~GenericLifeTime() = default;

void GenericLifeTime::CheckUnique() const
{
    L_CHECK(m_unique.Length() != 0);
}

void GenericLifeTime::CheckFilePathName() const
{
    L_CHECK(m_filePathName.Length() != 0);
}

bool GenericLifeTime::IsFileBoundHolder()
{
    const char16_t* path = m_filePathName.Data();
    if (m_filePathName.Length() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        return false;
    }
    LUnicodeString volume;
    try {
        volume = File::GetVolumePath_New(m_filePathName);
    } catch (const File::NotSupportedException&) {
        volume = File::GetVolumePath_Legacy(m_filePathName);
    }
    // An unknown type with an error is a failed query, not another kind of
    // medium: recording a holder on a fixed disk as time-bound would let its
    // reference lapse in 30 days.
    SetLastError(ERROR_SUCCESS);
    const File::VolumeType type = File::GetVolumeType(volume);
    const DWORD error = GetLastError();
    if (type == File::VolumeUnknown && error != ERROR_SUCCESS) {
        throw LCommon::System::WindowsErrorException(L_FUNCSIG, __LINE__, error);
    }
    return type == File::VolumeFixed;
}

LPtrRef<RegistryKey> GenericLifeTime::OpenServiceKey(RegistryKey::AccessType access)
{
    try {
        return RegistryKey::GetLocalMachine()->Open(m_keyPath, access);
    } catch (const RegistryKey::KeyNotFoundException&) {
        throw ObjectNotFoundException(L_FUNCSIG, __LINE__);
    }
}

unsigned int GenericLifeTime::QueryAttached(bool refreshable)
{
    LPtrRef<RegistryKey> service = OpenServiceKey(RegistryKey::AccessRead);
    try {
        LPtrRef<RegistryKey> lifeTime = service->Open(kLifeTimeKey, RegistryKey::AccessRead);
        uint32_t automatic = 0;
        if (!GetDword(*lifeTime, kAutoValue, automatic)) {
            return 0;
        }
        LPtrRef<RegistryKey> holder = lifeTime->Open(m_unique, RegistryKey::AccessRead);
        uint32_t mode = 0;
        if (IsFileBoundHolder()) {
            LUnicodeString file;
            return GetDword(*holder, kModeValue, mode) && mode == kFileBound && GetString(*holder, kFileValue, file) &&
                           file.EqualsNoCase(m_filePathName)
                       ? 1
                       : 0;
        }
        if (refreshable) {
            // Whoever may write renews the time stamp; only a caller who
            // cannot is content with an unexpired one.
            try {
                holder->Reopen(RegistryKey::AccessAll);
                lifeTime->Reopen(RegistryKey::AccessAll);
                service->Reopen(RegistryKey::AccessAll);
                return 0;
            } catch (const RegistryKey::AccessDeniedException&) {
            }
        }
        return GetDword(*holder, kModeValue, mode) && mode == kTimeBound && IsTimeLive(*holder) ? 1 : 0;
    } catch (const RegistryKey::NotFoundException&) {
        return 0;
    }
}

unsigned int GenericLifeTime::IsAttached()
{
    CheckUnique();
    CheckFilePathName();
    return QueryAttached(false);
}

unsigned int GenericLifeTime::IsThereSomethingToDetach()
{
    CheckUnique();
    LUnicodeString path = m_keyPath;
    path.Append(u'\\');
    path.Append(kLifeTimeKey);
    path.Append(u'\\');
    path.Append(m_unique);
    return RegistryKey::GetLocalMachine()->IsKeyExist(path) ? 1 : 0;
}

void GenericLifeTime::Attach(unsigned int automatic)
{
    CheckUnique();
    CheckFilePathName();
    if (QueryAttached(true) != 0) {
        return;
    }
    LPtrRef<RegistryKey> service = OpenServiceKey(RegistryKey::AccessAll);
    LPtrRef<RegistryKey> lifeTime = service->Create(kLifeTimeKey, RegistryKey::AccessAll);
    LPtrRef<RegistryKey> holder = lifeTime->Create(m_unique, RegistryKey::AccessAll);
    if (IsFileBoundHolder()) {
        holder->SetValue(kModeValue, RegistryKey::Value::CreateInt32(kFileBound));
        holder->SetStringValue(kFileValue, m_filePathName);
        DeleteValueIfAny(*holder, kTimeValue);
    } else {
        holder->SetValue(kModeValue, RegistryKey::Value::CreateInt32(kTimeBound));
        holder->SetBinaryValue(kTimeValue, TimeBytes(Manager::Instance().GetSystemTime()));
        DeleteValueIfAny(*holder, kFileValue);
    }
    uint32_t current = 0;
    if (automatic != 0) {
        lifeTime->SetValue(kAutoValue, RegistryKey::Value::CreateInt32(1));
    } else if (!GetDword(*lifeTime, kAutoValue, current) && !GetDword(*lifeTime, kAutoValue, current)) {
        // A malformed "Auto" is replaced like a missing one; left in place it
        // would keep every holder unattached for good. Only a value that a
        // second read also misses is taken for missing: overwriting a flag
        // of 1 on one failed read would keep the driver for good.
        lifeTime->SetValue(kAutoValue, RegistryKey::Value::CreateInt32(0));
    }
}

void GenericLifeTime::Detach()
{
    CheckUnique();
    LPtrRef<RegistryKey> lifeTime;
    try {
        lifeTime = RegistryKey::GetLocalMachine()
                       ->Open(m_keyPath, RegistryKey::AccessRead)
                       ->Open(kLifeTimeKey, RegistryKey::AccessRead);
    } catch (const RegistryKey::KeyNotFoundException&) {
    }
    if (lifeTime && lifeTime->IsKeyExist(m_unique)) {
        DeleteHolder(*lifeTime, m_unique);
    }
    // Done means gone: a read above that failed as "not found" must not
    // leave the record behind with a success.
    if (IsThereSomethingToDetach() != 0) {
        BreakpointIfDebugged();
        throw ReferenceUnchangedException(L_FUNCSIG, __LINE__);
    }
}

unsigned int GenericLifeTime::Purge()
{
    CheckUnique();
    LPtrRef<RegistryKey> service = OpenServiceKey(RegistryKey::AccessRead);
    LPtrRef<RegistryKey> lifeTime;
    try {
        lifeTime = service->Open(kLifeTimeKey, RegistryKey::AccessRead);
    } catch (const RegistryKey::KeyNotFoundException&) {
        // Not installed by this mechanism: never removed by it.
        return 0;
    }
    const LUnicodeStringArray holders = lifeTime->GetChilds();
    bool live = false;
    for (unsigned int i = 0; i < holders.Length(); ++i) {
        if (IsStaleHolder(*lifeTime, holders[i])) {
            DeleteHolder(*lifeTime, holders[i]);
        } else {
            live = true;
        }
    }
    if (live) {
        return 0;
    }
    uint32_t automatic = 0;
    return GetDword(*lifeTime, kAutoValue, automatic) && automatic != 0 ? 1 : 0;
}

unsigned int GenericLifeTime::IsExpired()
{
    CheckUnique();
    LPtrRef<RegistryKey> service;
    try {
        service = RegistryKey::GetLocalMachine()->Open(m_keyPath, RegistryKey::AccessRead);
    } catch (const RegistryKey::KeyNotFoundException&) {
        return 1;
    }
    LPtrRef<RegistryKey> lifeTime;
    try {
        lifeTime = service->Open(kLifeTimeKey, RegistryKey::AccessRead);
    } catch (const RegistryKey::KeyNotFoundException&) {
        return 0;
    }
    uint32_t automatic = 0;
    return GetDword(*lifeTime, kAutoValue, automatic) && automatic != 0 && lifeTime->GetChilds().Length() == 0 ? 1 : 0;
}

}  // namespace DriverManagement
