#include "drivermanagement/BaseFile.h"

#include <windows.h>

#include <utility>

#include "base/LBaseException.h"
#include "drivermanagement/PendingFileOperations.h"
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
        // What an earlier run or the removal service queued for the next
        // boot would take the current file away again.
        CancelQueuedOperations();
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
    } catch (const File::SharingViolationException&) {
        // In use: the image of a running program or of a driver that the
        // file backs, or a file another program holds open.
        return DeployOverFileInUse(body, time);
    }
    CancelQueuedOperations();
    return 0;
}

unsigned int BaseFile::DeployOverFileInUse(const LBuffer& body, unsigned long long time)
{
    // An image in use may be renamed: it moves aside within its folder and
    // goes at the next boot, and the new file is in place at once, so any
    // number of runs before the restart end with the newest file.
    LUnicodeString aside;
    if (MoveAside(aside)) {
        try {
            Write(m_filePathName, body, time);
        } catch (const LBaseException&) {
            // The old file goes back: a failed update loses nothing.
            File::Move(aside, m_filePathName);
            throw;
        }
        File::MoveAfterReboot(aside, LUnicodeString());
        CancelQueuedOperations();
        return 0;
    }
    // Not even a rename is allowed (another program holds the file open
    // without delete sharing): the new file waits beside it and replaces it
    // at the next boot. A later run queues it once more in place of the
    // earlier one, so it is queued once.
    const LUnicodeString staged = StagedPathName();
    Write(staged, body, time);
    PendingFileOperations::Cancel({{staged, m_filePathName}});
    File::ReplaceAfterReboot(staged, m_filePathName);
    return 1;
}

bool BaseFile::MoveAside(LUnicodeString& aside)
{
    // A name left by an earlier run may still be in use by an image that
    // has not unloaded yet; the next one is tried.
    for (unsigned int attempt = 0; attempt < kMaxAsideNames; ++attempt) {
        aside = m_filePathName;
        aside.Append(LUnicodeString(u".old"));
        if (attempt >= 10) {
            aside.Append(static_cast<char16_t>(u'0' + attempt / 10));
        }
        if (attempt != 0) {
            aside.Append(static_cast<char16_t>(u'0' + attempt % 10));
        }
        try {
            File::Delete(aside);
        } catch (const File::NotFoundException&) {
            // Free.
        } catch (const File::AccessDeniedException&) {
            continue;
        } catch (const File::SharingViolationException&) {
            continue;
        }
        try {
            File::Move(m_filePathName, aside);
            return true;
        } catch (const File::AccessDeniedException&) {
            return false;
        } catch (const File::SharingViolationException&) {
            return false;
        }
    }
    return false;
}

LUnicodeString BaseFile::StagedPathName() const
{
    LUnicodeString staged = m_filePathName;
    staged.Append(LUnicodeString(u".new"));
    return staged;
}

void BaseFile::CancelQueuedOperations()
{
    // A staged replacement: its source goes, and the queued rename with it.
    const LUnicodeString staged = StagedPathName();
    try {
        File::Delete(staged);
    } catch (const File::NotFoundException&) {
        // None staged.
    }
    // A deletion of the file queued earlier (by a removal that found it in
    // use, or by the removal service's own run at boot) would delete
    // whatever is at the name when the machine restarts. Both go in one
    // pass over the list, which every install of a current file reads.
    PendingFileOperations::Cancel({{m_filePathName, LUnicodeString()}, {staged, m_filePathName}});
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
        // Nothing staged may come back after the removal, and a deletion
        // queued earlier is either no longer needed or queued again below.
        CancelQueuedOperations();
        const unsigned int attributes = File::GetAttributes(m_filePathName);
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            File::SetAttributes(m_filePathName, attributes & ~static_cast<unsigned int>(FILE_ATTRIBUTE_READONLY));
        }
        try {
            File::Delete(m_filePathName);
        } catch (const File::AccessDeniedException&) {
            return RemoveInUse();
        } catch (const File::SharingViolationException&) {
            return RemoveInUse();
        }
        return RemoveResult::Removed;
    } catch (const File::NotFoundException&) {
        return RemoveResult::NotInstalled;
    }
}

RemoveResult BaseFile::RemoveInUse()
{
    // In use (a running image, or open elsewhere): it goes at the next
    // boot. Moved aside first where it can be, so that an installation
    // before that boot writes a file the boot leaves alone.
    LUnicodeString aside;
    if (!MoveAside(aside)) {
        aside = m_filePathName;
    }
    File::MoveAfterReboot(aside, LUnicodeString());
    return RemoveResult::RemovedNeedReboot;
}

}  // namespace DriverManagement
