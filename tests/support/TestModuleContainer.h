// Containers for the file and module tests: they hand out the body, time,
// build type, version and targets a test chose, count how often the payload
// was read, and can fail the way a missing payload entry does.
#pragma once

#include <vector>

#include "base/LPtrRef.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace TestSupport {

// Only a file: body and time.
class TestFileContainer : public virtual DriverManagement::BaseFileContainer {
public:
    static LPtrRef<TestFileContainer> Create(std::vector<unsigned char> body, unsigned long long time);

    LBuffer GetBody() override;
    unsigned long long GetTime() override;

    std::vector<unsigned char> body;
    unsigned long long time = 0;
    // GetBody raises BinaryNotFoundException (the payload lacks the entry).
    bool missing = false;
    unsigned int bodyReads = 0;
    unsigned int timeReads = 0;

protected:
    TestFileContainer() = default;
    ~TestFileContainer() override;
};

// A PE module: release build, any version, machine and OS version unless set.
class TestModuleContainer : public TestFileContainer, public virtual DriverManagement::BasePeModuleContainer {
public:
    static LPtrRef<TestModuleContainer> Create(std::vector<unsigned char> body, unsigned long long time);

    unsigned int GetBuildType() override { return buildType; }
    unsigned long long GetVersion() override { return version; }
    LCommon::System::Manager::MachineType GetTargetMachineType() override { return machine; }
    unsigned long long GetTargetOsVersion() override { return osVersion; }

    unsigned int buildType = BuildRelease;
    unsigned long long version = AnyVersion;
    LCommon::System::Manager::MachineType machine = LCommon::System::Manager::MachineUnknown;
    unsigned long long osVersion = AnyVersion;

protected:
    TestModuleContainer() = default;
    ~TestModuleContainer() override;
};

// Packs a version as the containers and version resources do.
unsigned long long PackVersion(unsigned int major, unsigned int minor, unsigned int build = 0,
                               unsigned int revision = 0);

}  // namespace TestSupport
