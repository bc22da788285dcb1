// Where a PE file's payload overlay starts: right after the raw data of its
// sections. The installer's reader and overlay-pack's packer both find it
// here, so the tool appends exactly where the installer will look.
#pragma once

struct OverlayStart {
    // The first check the file fails, in the order they are made.
    enum Fault { Found, BadDosSignature, BadPeHeaderPointer, BadPeSignature, BadImageType, BadSectionTable };

    Fault fault;
    // The PE signature's offset when the start is found; 0 on a fault.
    unsigned long long peHeader;
    // The largest PointerToRawData + SizeOfRawData over the sections whose
    // VirtualSize and SizeOfRawData are both nonzero; 0 when there is none.
    // May lie beyond the file's end.
    unsigned long long offset;
};

// Checks the DOS header, the PE signature (with the PE32 headers inside the
// file), the optional header's magic and that the section table lies inside
// the file; every bound in 64 bits, so no field of a damaged file can wrap a
// sum back inside it.
OverlayStart FindOverlayStart(const unsigned char* file, unsigned long long fileSize);

// The installer's message for a fault ("Invalid DOS signature", ...).
const char16_t* OverlayStartMessage(OverlayStart::Fault fault);
