#include "drivermanagement/BaseModule.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "base/SystemErrorException.h"
#include "base/TextBoundary.h"

namespace DriverManagement {

namespace {

// The answers that mean "this file has no version resource" (or is no image
// that could have one), as opposed to a read that failed.
bool IsNoVersionError(DWORD error)
{
    return error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
           error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_RESOURCE_LANG_NOT_FOUND ||
           error == ERROR_BAD_EXE_FORMAT;
}

// The fixed file information of the file's version resource; false when the
// file has none. A read that fails raises: an image that could not be read
// is not an outdated one, and taking it for one would replace it.
bool ReadFixedFileInfo(const LUnicodeString& path, VS_FIXEDFILEINFO& fixed)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(ApiText(path.Data()), &handle);
    if (size == 0) {
        const DWORD error = GetLastError();
        if (IsNoVersionError(error)) {
            return false;  // no version resource: no version to trust
        }
        if (error == ERROR_SHARING_VIOLATION) {
            // Held open by another program without sharing: its version is
            // known only once it is free, and a replacement waits for the
            // restart anyway, which the answer then asks for.
            return false;
        }
        throw LCommon::System::WindowsErrorException(L_FUNCSIG, __LINE__, error);
    }
    LBuffer info;
    info.SetSize(size);
    unsigned char* data = info.Lock();
    bool found = false;
    if (!GetFileVersionInfoW(ApiText(path.Data()), handle, size, data)) {
        const DWORD error = GetLastError();
        info.Unlock();
        throw LCommon::System::WindowsErrorException(L_FUNCSIG, __LINE__, error);
    }
    LPVOID value = nullptr;
    UINT length = 0;
    SetLastError(ERROR_SUCCESS);
    if (!VerQueryValueA(data, "\\", &value, &length)) {
        const DWORD error = GetLastError();
        info.Unlock();
        if (error == ERROR_SUCCESS || IsNoVersionError(error)) {
            return false;  // a resource without fixed information
        }
        throw LCommon::System::WindowsErrorException(L_FUNCSIG, __LINE__, error);
    }
    // A shorter value than the structure is a damaged resource, not one to trust.
    if (value && length >= sizeof(fixed)) {
        std::memcpy(&fixed, value, sizeof(fixed));
        found = true;
    }
    info.Unlock();
    return found;
}

}  // namespace

// The first flag set wins.
unsigned int BaseModule::BuildTypeOfFileFlags(unsigned int fileFlags)
{
    if (fileFlags & VS_FF_DEBUG) {
        return BaseModuleContainer::BuildDebug;
    }
    if (fileFlags & VS_FF_PRIVATEBUILD) {
        return BaseModuleContainer::BuildPrivate;
    }
    if (fileFlags & VS_FF_SPECIALBUILD) {
        return BaseModuleContainer::BuildSpecial;
    }
    return BaseModuleContainer::BuildRelease;
}

BaseModule::BaseModule(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container)
    : BaseFile(std::move(filePathName), std::move(container))
{
}

BaseModule::~BaseModule() = default;

unsigned int BaseModule::IsInstalledUpToDate()
{
    if (IsInstalled() == 0) {
        return 0;
    }
    VS_FIXEDFILEINFO fixed;
    if (!ReadFixedFileInfo(m_filePathName, fixed)) {
        return 0;
    }
    const unsigned long long installedVersion =
        (static_cast<unsigned long long>(fixed.dwFileVersionMS) << 32) | fixed.dwFileVersionLS;
    const unsigned int installedType = BuildTypeOfFileFlags(fixed.dwFileFlags);

    BaseModuleContainer* container = dynamic_cast<BaseModuleContainer*>(m_container.Get());
    L_CHECK_TEXT(container != nullptr, "container.Valid()");
    const unsigned int wantedType = container->GetBuildType();
    const unsigned long long wantedVersion = container->GetVersion();

    if (wantedType != BaseModuleContainer::BuildAny && installedType != wantedType) {
        return 0;
    }
    return (wantedVersion == BaseModuleContainer::AnyVersion || installedVersion >= wantedVersion) ? 1 : 0;
}

}  // namespace DriverManagement
