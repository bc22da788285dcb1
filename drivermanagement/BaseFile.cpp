#include "drivermanagement/BaseFile.h"

#include <windows.h>

#include <utility>

#include "system/File.h"

namespace DriverManagement {

using LCommon::System::File;

BaseFile::BaseFile(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container)
    : m_filePathName(std::move(filePathName)), m_container(std::move(container))
{
}

BaseFile::~BaseFile() = default;

unsigned int BaseFile::IsInstalled()
{
    return File::IsExist(m_filePathName);
}

InstallResult BaseFile::Install(unsigned int)
{
    if (IsInstalledUpToDate() != 0) {
        return InstallResult::AlreadyUpToDate;
    }
    const unsigned int present = IsInstalled();
    Deploy();
    return present != 0 ? InstallResult::Updated : InstallResult::Installed;
}

void BaseFile::Deploy()
{
    // Both are fetched before the file is touched, so a missing or damaged
    // payload leaves the installed file as it was.
    LBuffer body = m_container->GetBody();
    const unsigned long long time = m_container->GetTime();

    // A read-only, hidden or system file could not be replaced.
    try {
        File::SetAttributes(m_filePathName, FILE_ATTRIBUTE_NORMAL);
    } catch (const File::NotFoundException&) {
        // Nothing there yet.
    }
    LPtrRef<File> file(new File(m_filePathName, File::ReadWrite, 0, 0, CREATE_ALWAYS));
    if (body.Size() != 0) {
        file->Write(body);
    }
    file->SetTime(time, time, time);
}

RemoveResult BaseFile::Remove(unsigned int)
{
    try {
        const unsigned int attributes = File::GetAttributes(m_filePathName);
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            File::SetAttributes(m_filePathName, attributes & ~static_cast<unsigned int>(FILE_ATTRIBUTE_READONLY));
        }
        try {
            File::Delete(m_filePathName);
        } catch (const File::AccessDeniedException&) {
            // In use, a loaded driver image for example: it goes at the next boot.
            File::MoveAfterReboot(m_filePathName, LUnicodeString());
            return RemoveResult::RemovedNeedReboot;
        }
        return RemoveResult::Removed;
    } catch (const File::NotFoundException&) {
        return RemoveResult::NotInstalled;
    }
}

}  // namespace DriverManagement
