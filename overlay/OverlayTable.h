// The counted tables of the overlay directory (names, platforms, languages):
// a 32-bit count, then that many descriptors of a fixed size, each read by an
// object of the next level.
#pragma once

#include "base/LBuffer.h"
#include "base/LPtrRef.h"
#include "overlay/OverlayEncoding.h"

// How the table's owner reports a count outside the directory and
// descriptors that do not fit in it.
struct OverlayTableFaults {
    int offsetLine;
    const char16_t* offsetMessage;
    int spaceLine;
    const char16_t* spaceMessage;
};

// Appends one Child per descriptor of the table at `table`, in table order;
// faults are raised with the owner's signature. Bounds are computed in 64
// bits, so that no count can wrap a sum back inside the directory.
template <class Child, class Array>
void ReadOverlayTable(const LBuffer& directory, unsigned long long table, unsigned int descriptorSize,
                      const char* signature, const OverlayTableFaults& faults, unsigned int overlayStart,
                      unsigned int headerSize, unsigned int directoryOffset, Array& children)
{
    const unsigned long long size = directory.Size();
    if (table > size || table + 4 > size) {
        RaiseOverlayFormatError(signature, faults.offsetLine, faults.offsetMessage);
    }
    const unsigned long long count = LCommon::Load32(directory.Data() + table);
    if (table + 4 + descriptorSize * count > size) {
        RaiseOverlayFormatError(signature, faults.spaceLine, faults.spaceMessage);
    }
    for (unsigned long long i = 0; i < count; ++i) {
        const unsigned int descriptor = static_cast<unsigned int>(table + 4 + descriptorSize * i);
        children.Add(LPtrRef<Child>(new Child(directory, descriptor, overlayStart, headerSize, directoryOffset)));
    }
}
