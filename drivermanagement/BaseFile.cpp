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
    const unsigned int waitsForReboot = Deploy();
    if (present != 0) {
        return waitsForReboot != 0 ? InstallResult::UpdatedNeedReboot : InstallResult::Updated;
    }
    return waitsForReboot != 0 ? InstallResult::InstalledNeedReboot : InstallResult::Installed;
}

unsigned int BaseFile::Deploy()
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
    try {
        Write(m_filePathName, body, time);
        return 0;
    } catch (const File::SharingViolationException&) {
        // In use: the image of a loaded driver cannot be written while the
        // driver runs, and a boot driver runs until the system restarts. The
        // new file waits beside it; at the next boot the old one is deleted
        // and the new one takes its name, before any driver loads.
    }
    LUnicodeString staged = m_filePathName;
    staged.Append(LUnicodeString(u".new"));
    Write(staged, body, time);
    File::MoveAfterReboot(m_filePathName, LUnicodeString());
    File::MoveAfterReboot(staged, m_filePathName);
    return 1;
}

void BaseFile::Write(const LUnicodeString& path, const LBuffer& body, unsigned long long time)
{
    LPtrRef<File> file(new File(path, File::ReadWrite, 0, 0, CREATE_ALWAYS));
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
