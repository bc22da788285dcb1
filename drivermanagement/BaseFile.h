// One file the installer carries, at its place on the system: present is
// all it takes to be installed. A file in use is moved aside and replaced at
// once where Windows allows the rename, else replaced at the next boot;
// removing one in use finishes at the next boot.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseFileContainer.h"
#include "drivermanagement/BaseObject.h"

namespace DriverManagement {

class BaseFile : public BaseObject {
public:
    // `filePathName` is the full path of the installed file.
    BaseFile(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container);

    unsigned int IsInstalled() override;
    // Writes the file unless it is up to date. A file in use that cannot
    // even be renamed is replaced at the next reboot: InstalledNeedReboot or
    // UpdatedNeedReboot. `activate` does not apply to a file.
    InstallResult Install(unsigned int activate) override;
    // Deletes the file, or schedules its deletion at the next reboot while
    // it is in use. `deactivate` does not apply to a file.
    RemoveResult Remove(unsigned int deactivate) override;
    // Replaces whatever is at the path with the carried body and gives it
    // the carried time as all three file times. Answers 1 when the file is
    // in use and the replacement was scheduled for the next reboot, else 0.
    virtual unsigned int Deploy();

    // At most this many names are tried for moving a file in use aside.
    static const unsigned int kMaxAsideNames = 16;

    LUnicodeString GetFilePathName() const { return m_filePathName; }

protected:
    ~BaseFile() override;

    // Writes the body and its times to `path`, replacing what is there.
    static void Write(const LUnicodeString& path, const LBuffer& body, unsigned long long time);

private:
    unsigned int DeployOverFileInUse(const LBuffer& body, unsigned long long time);
    // Renames the file to a free "<name>.old[N]" beside it; false when
    // Windows refuses the rename (access denied or a sharing violation).
    bool MoveAside(LUnicodeString& aside);
    RemoveResult RemoveInUse();
    // "<name>.new": the file that waits for the next boot to replace it.
    LUnicodeString StagedPathName() const;
    // Takes back what earlier runs queued for this file at the next boot:
    // its deletion and a staged replacement.
    void CancelQueuedOperations();

protected:

    LUnicodeString m_filePathName;
    LPtrRef<BaseFileContainer> m_container;
};

}  // namespace DriverManagement
