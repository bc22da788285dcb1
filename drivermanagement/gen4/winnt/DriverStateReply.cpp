#include "drivermanagement/gen4/winnt/DriverStateReply.h"

#include "drivermanagement/BaseModule.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

namespace {

const unsigned int kVersionMajorOffset = 0;
const unsigned int kVersionMinorOffset = 4;
const unsigned int kFileFlagsOffset = 8;
const unsigned int kTargetOsMajorOffset = 12;
const unsigned int kTargetOsMinorOffset = 16;

bool Reaches(const LBuffer& reply, unsigned int offset)
{
    return reply.Size() >= offset + 4;
}

unsigned int Word(const LBuffer& reply, unsigned int offset)
{
    const unsigned char* bytes = reply.Data() + offset;
    return bytes[0] | (static_cast<unsigned int>(bytes[1]) << 8) | (static_cast<unsigned int>(bytes[2]) << 16) |
           (static_cast<unsigned int>(bytes[3]) << 24);
}

// Only the low 16 bits of each part count, as in a version resource.
unsigned long long PackedVersion(const LBuffer& reply, unsigned int majorOffset, unsigned int minorOffset)
{
    if (!Reaches(reply, majorOffset) || !Reaches(reply, minorOffset)) {
        return DriverStateReply::kUnknownVersion;
    }
    const unsigned long long major = Word(reply, majorOffset) & 0xFFFFu;
    const unsigned long long minor = Word(reply, minorOffset) & 0xFFFFu;
    return (major << 48) | (minor << 32);
}

}  // namespace

DriverStateReply::DriverStateReply(const LBuffer& reply)
    : m_version(PackedVersion(reply, kVersionMajorOffset, kVersionMinorOffset)),
      m_buildType(Reaches(reply, kFileFlagsOffset) ? BaseModule::BuildTypeOfFileFlags(Word(reply, kFileFlagsOffset))
                                                   : kUnknownBuildType),
      m_targetOsVersion(PackedVersion(reply, kTargetOsMajorOffset, kTargetOsMinorOffset))
{
}

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
