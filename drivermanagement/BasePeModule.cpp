#include "drivermanagement/BasePeModule.h"

#include <windows.h>

#include <utility>

#include "base/Assert.h"
#include "system/File.h"
#include "system/FileMapping.h"
#include "system/FileMappingView.h"

namespace DriverManagement {

using LCommon::System::File;
using LCommon::System::FileMapping;
using LCommon::System::FileMappingView;
using LCommon::System::Manager;

namespace {

const unsigned int kDosSignature = 0x5A4D;    // "MZ"
const unsigned int kPeSignature = 0x00004550;  // "PE\0\0"
const unsigned long long kDosHeaderSize = 64;

// Header fields, as offsets from the PE signature.
const unsigned long long kMachine = 4;
const unsigned long long kSizeOfOptionalHeader = 20;
const unsigned long long kMagic = 24;
const unsigned long long kMajorOsVersion = 64;
const unsigned long long kMinorOsVersion = 66;
// How much of the header each optional-header format needs, and the least
// optional header that holds the operating-system version.
const unsigned long long kHeadSize = 26;
const unsigned long long kPe32HeadSize = 122;
const unsigned long long kPe32PlusHeadSize = 138;
const unsigned int kPe32MinimumOptionalHeader = 0x60;
const unsigned int kPe32PlusMinimumOptionalHeader = 0x70;

unsigned int Read16(const LPtrRef<FileMappingView>& view, unsigned long long offset)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(view->GetBase()) + offset;
    return bytes[0] | (static_cast<unsigned int>(bytes[1]) << 8);
}

unsigned int Read32(const LPtrRef<FileMappingView>& view, unsigned long long offset)
{
    return Read16(view, offset) | (Read16(view, offset + 2) << 16);
}

// A view of the first `size` bytes of the mapping.
LPtrRef<FileMappingView> ViewHead(const LPtrRef<FileMapping>& mapping, unsigned long long size)
{
    return LPtrRef<FileMappingView>(
        new FileMappingView(mapping, FileMappingView::Read, 0, static_cast<unsigned int>(size)));
}

Manager::MachineType MachineOf(unsigned int machine)
{
    switch (machine) {
    case 0x014C:
        return Manager::MachineX86;
    case 0x8664:
        return Manager::MachineX64;
    case 0x0200:
        return Manager::MachineIa64;
    default:
        return Manager::MachineUnknown;
    }
}

// The machine and operating-system version the image header of the file
// names; false when the file is no image that names both.
bool ReadImageTargets(const LUnicodeString& path, Manager::MachineType& machine, unsigned long long& osVersion)
{
    LPtrRef<File> file(new File(path, File::Read, File::TypicalShare(File::Read), 0, OPEN_EXISTING));
    const unsigned long long size = file->GetSize();
    if (size == 0) {
        return false;  // nothing to map
    }
    LPtrRef<FileMapping> mapping(new FileMapping(file, FileMapping::Read, 0));
    if (size < kDosHeaderSize) {
        return false;
    }
    unsigned long long peOffset = 0;
    {
        LPtrRef<FileMappingView> dos = ViewHead(mapping, kDosHeaderSize);
        if (Read16(dos, 0) != kDosSignature) {
            return false;
        }
        peOffset = Read32(dos, 60);
    }
    // 64-bit sums: e_lfanew is any 32-bit value.
    if (peOffset + kHeadSize > size) {
        return false;
    }
    unsigned long long headSize = 0;
    {
        LPtrRef<FileMappingView> head = ViewHead(mapping, peOffset + kHeadSize);
        if (Read32(head, peOffset) != kPeSignature) {
            return false;
        }
        machine = MachineOf(Read16(head, peOffset + kMachine));
        if (machine == Manager::MachineUnknown) {
            return false;
        }
        const unsigned int magic = Read16(head, peOffset + kMagic);
        const unsigned int optionalSize = Read16(head, peOffset + kSizeOfOptionalHeader);
        if (magic == 0x010B && optionalSize >= kPe32MinimumOptionalHeader) {
            headSize = peOffset + kPe32HeadSize;
        } else if (magic == 0x020B && optionalSize >= kPe32PlusMinimumOptionalHeader) {
            headSize = peOffset + kPe32PlusHeadSize;
        } else {
            return false;
        }
    }
    // A view is at most 4 GiB less one byte long.
    if (headSize > 0xFFFFFFFFull) {
        return false;
    }
    LPtrRef<FileMappingView> optional = ViewHead(mapping, headSize);
    osVersion = (static_cast<unsigned long long>(Read16(optional, peOffset + kMajorOsVersion)) << 48) |
                (static_cast<unsigned long long>(Read16(optional, peOffset + kMinorOsVersion)) << 32);
    return true;
}

}  // namespace

BasePeModule::BasePeModule(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container)
    : BaseModule(std::move(filePathName), std::move(container))
{
}

BasePeModule::~BasePeModule() = default;

LUnicodeString BasePeModule::PathInDirectory(LUnicodeString directory, const LUnicodeString& fileName)
{
    LUnicodeString path = Manager::AppendBackslash(std::move(directory));
    path.Append(fileName);
    return path;
}

unsigned int BasePeModule::IsInstalledUpToDate()
{
    if (BaseModule::IsInstalledUpToDate() == 0) {
        return 0;
    }
    Manager::MachineType imageMachine = Manager::MachineUnknown;
    unsigned long long imageOsVersion = 0;
    if (!ReadImageTargets(m_filePathName, imageMachine, imageOsVersion)) {
        return 0;
    }

    BasePeModuleContainer* container = dynamic_cast<BasePeModuleContainer*>(m_container.Get());
    L_CHECK_TEXT(container != nullptr, "container.Valid()");
    const Manager::MachineType wantedMachine = container->GetTargetMachineType();
    const unsigned long long wantedOsVersion = container->GetTargetOsVersion();

    if (wantedMachine != Manager::MachineUnknown && imageMachine != wantedMachine) {
        return 0;
    }
    return (wantedOsVersion == BaseModuleContainer::AnyVersion || imageOsVersion == wantedOsVersion) ? 1 : 0;
}

}  // namespace DriverManagement
