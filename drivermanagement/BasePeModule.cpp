#include "drivermanagement/BasePeModule.h"

#include <windows.h>

#include <utility>

#include "base/Assert.h"
#include "base/PeLayout.h"
#include "system/File.h"
#include "system/FileMapping.h"
#include "system/FileMappingView.h"

namespace DriverManagement {

using LCommon::System::File;
using LCommon::System::FileMapping;
using LCommon::System::FileMappingView;
using LCommon::System::Manager;
namespace PeLayout = LCommon::PeLayout;
using LCommon::Load16;
using LCommon::Load32;

namespace {

// Header fields, as offsets from the PE signature.
const unsigned long long kMachine = PeLayout::FileHeaderOffset + PeLayout::FileMachine;
const unsigned long long kSizeOfOptionalHeader = PeLayout::FileHeaderOffset + PeLayout::FileSizeOfOptionalHeader;
const unsigned long long kMagic = PeLayout::OptionalHeaderOffset + PeLayout::OptionalMagic;
const unsigned long long kMajorOsVersion = PeLayout::OptionalHeaderOffset + PeLayout::OptionalMajorOsVersion;
const unsigned long long kMinorOsVersion = PeLayout::OptionalHeaderOffset + PeLayout::OptionalMinorOsVersion;
// How much of the header each optional-header format needs, and the least
// optional header that holds the operating-system version.
const unsigned long long kHeadSize = kMagic + 2;
const unsigned long long kPe32HeadSize = 122;
const unsigned long long kPe32PlusHeadSize = 138;
const unsigned int kPe32MinimumOptionalHeader = PeLayout::OptionalBaseSize32;
const unsigned int kPe32PlusMinimumOptionalHeader = PeLayout::OptionalBaseSize64;

// The field at `offset`, inside the view.
unsigned int Field16(const LPtrRef<FileMappingView>& view, unsigned long long offset)
{
    return Load16(static_cast<const unsigned char*>(view->GetBase()) + offset);
}

unsigned int Field32(const LPtrRef<FileMappingView>& view, unsigned long long offset)
{
    return Load32(static_cast<const unsigned char*>(view->GetBase()) + offset);
}

// A view of the first `size` bytes of the mapping.
LPtrRef<FileMappingView> ViewHead(const LPtrRef<FileMapping>& mapping, unsigned long long size)
{
    return LPtrRef<FileMappingView>(
        new FileMappingView(mapping, FileMappingView::Read, 0, static_cast<unsigned int>(size)));
}

// The header's machine codes the installer knows, and what they stand for.
const struct {
    unsigned int code;
    Manager::MachineType machine;
} kMachines[] = {
    {PeLayout::MachineI386, Manager::MachineX86},
    {PeLayout::MachineAmd64, Manager::MachineX64},
    {PeLayout::MachineIa64, Manager::MachineIa64},
};

Manager::MachineType MachineOf(unsigned int code)
{
    for (const auto& known : kMachines) {
        if (known.code == code) {
            return known.machine;
        }
    }
    return Manager::MachineUnknown;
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
    if (size < PeLayout::DosHeaderSize) {
        return false;
    }
    unsigned long long peOffset = 0;
    {
        LPtrRef<FileMappingView> dos = ViewHead(mapping, PeLayout::DosHeaderSize);
        if (Field16(dos, 0) != PeLayout::DosSignature) {
            return false;
        }
        peOffset = Field32(dos, PeLayout::LfanewOffset);
    }
    // 64-bit sums: e_lfanew is any 32-bit value.
    if (peOffset + kHeadSize > size) {
        return false;
    }
    unsigned long long headSize = 0;
    {
        LPtrRef<FileMappingView> head = ViewHead(mapping, peOffset + kHeadSize);
        if (Field32(head, peOffset) != PeLayout::PeSignature) {
            return false;
        }
        machine = MachineOf(Field16(head, peOffset + kMachine));
        if (machine == Manager::MachineUnknown) {
            return false;
        }
        const unsigned int magic = Field16(head, peOffset + kMagic);
        const unsigned int optionalSize = Field16(head, peOffset + kSizeOfOptionalHeader);
        if (magic == PeLayout::MagicPe32 && optionalSize >= kPe32MinimumOptionalHeader) {
            headSize = peOffset + kPe32HeadSize;
        } else if (magic == PeLayout::MagicPe32Plus && optionalSize >= kPe32PlusMinimumOptionalHeader) {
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
    osVersion = (static_cast<unsigned long long>(Field16(optional, peOffset + kMajorOsVersion)) << 48) |
                (static_cast<unsigned long long>(Field16(optional, peOffset + kMinorOsVersion)) << 32);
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
