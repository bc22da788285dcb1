// One file the installer carries, at its place on the system: present is
// all it takes to be installed. Removal of a file in use waits for the next
// reboot.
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
    // Writes the file unless it is up to date; never needs a reboot.
    // `activate` does not apply to a file.
    InstallResult Install(unsigned int activate) override;
    // Deletes the file, or schedules its deletion at the next reboot while
    // it is in use. `deactivate` does not apply to a file.
    RemoveResult Remove(unsigned int deactivate) override;
    // Replaces whatever is at the path with the carried body and gives it
    // the carried time as all three file times.
    virtual void Deploy();

    LUnicodeString GetFilePathName() const { return m_filePathName; }

protected:
    ~BaseFile() override;

    LUnicodeString m_filePathName;
    LPtrRef<BaseFileContainer> m_container;
};

}  // namespace DriverManagement
