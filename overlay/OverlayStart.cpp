#include "overlay/OverlayStart.h"

#include "base/PeLayout.h"

using namespace LCommon::PeLayout;
using LCommon::Load16;
using LCommon::Load32;

namespace {

// The PE signature, the file header and a PE32 optional header with its
// sixteen directories.
const unsigned long long PeHeaderMinimum =
    OptionalHeaderOffset + OptionalBaseSize32 + StandardDirectoryCount * DirectoryEntrySize;

OverlayStart Fail(OverlayStart::Fault fault)
{
    return OverlayStart{fault, 0, 0};
}

}  // namespace

OverlayStart FindOverlayStart(const unsigned char* file, unsigned long long fileSize)
{
    if (fileSize < 2 || Load16(file) != DosSignature) {
        return Fail(OverlayStart::BadDosSignature);
    }
    // A file shorter than the DOS header has no pointer to read.
    if (fileSize < DosHeaderSize) {
        return Fail(OverlayStart::BadPeHeaderPointer);
    }
    const unsigned long long peHeader = Load32(file + LfanewOffset);
    if (peHeader < DosHeaderSize || peHeader + PeHeaderMinimum >= fileSize) {
        return Fail(OverlayStart::BadPeHeaderPointer);
    }
    if (Load32(file + peHeader) != PeSignature) {
        return Fail(OverlayStart::BadPeSignature);
    }
    const unsigned int magic = Load16(file + peHeader + OptionalHeaderOffset + OptionalMagic);
    if (magic != MagicPe32 && magic != MagicPe32Plus) {
        return Fail(OverlayStart::BadImageType);
    }

    const unsigned char* fileHeader = file + peHeader + FileHeaderOffset;
    const unsigned int sectionCount = Load16(fileHeader + FileNumberOfSections);
    const unsigned long long sectionTable =
        peHeader + OptionalHeaderOffset + Load16(fileHeader + FileSizeOfOptionalHeader);
    if (sectionTable + static_cast<unsigned long long>(SectionHeaderSize) * sectionCount > fileSize) {
        return Fail(OverlayStart::BadSectionTable);
    }
    OverlayStart found{OverlayStart::Found, peHeader, 0};
    for (unsigned int i = 0; i < sectionCount; ++i) {
        const SectionFields section = ReadSection(file + sectionTable, i);
        const unsigned long long rawEnd =
            static_cast<unsigned long long>(section.pointerToRawData) + section.sizeOfRawData;
        if (section.virtualSize != 0 && section.sizeOfRawData != 0 && rawEnd > found.offset) {
            found.offset = rawEnd;
        }
    }
    return found;
}

const char16_t* OverlayStartMessage(OverlayStart::Fault fault)
{
    switch (fault) {
    case OverlayStart::BadDosSignature:
        return u"Invalid DOS signature";
    case OverlayStart::BadPeHeaderPointer:
        return u"Invalid pointer to PE header";
    case OverlayStart::BadPeSignature:
        return u"Invalid PE signature";
    case OverlayStart::BadImageType:
        return u"Invalid image type";
    case OverlayStart::BadSectionTable:
        return u"Invalid section table";
    case OverlayStart::Found:
        break;
    }
    return u"";
}
