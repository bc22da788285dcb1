// What a running component driver says about itself in answer to the state
// query: 24 bytes, six little-endian 32-bit words (version major, version
// minor, file flags, target OS major, target OS minor, reserved). A field the
// reply does not reach is unknown, and an unknown field matches anything, so
// a driver that answers too little is never replaced for it.
#pragma once

#include "base/LBuffer.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverStateReply {
public:
    // The room the query gives the driver.
    static constexpr unsigned int kSize = 24;
    // Versions are major<<48 | minor<<32, as module containers report them.
    static constexpr unsigned long long kUnknownVersion = 0xFFFFFFFFFFFFFFFFull;
    static constexpr unsigned int kUnknownBuildType = 0;

    explicit DriverStateReply(const LBuffer& reply);

    // The running driver's file version; kUnknownVersion without both words.
    unsigned long long GetVersion() const { return m_version; }
    // One of BaseModuleContainer::BuildType; kUnknownBuildType without flags.
    unsigned int GetBuildType() const { return m_buildType; }
    // The OS version the running driver was built for; kUnknownVersion
    // without both words.
    unsigned long long GetTargetOsVersion() const { return m_targetOsVersion; }

private:
    unsigned long long m_version;
    unsigned int m_buildType;
    unsigned long long m_targetOsVersion;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
