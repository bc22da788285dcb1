// An array of strings with the double-zero-terminated multi-string form that
// the registry and the service control manager use.
#pragma once

#include "base/LBuffer.h"
#include "base/LClassArray.h"
#include "base/LUnicodeString.h"

class LUnicodeStringArray : public LClassArray<LUnicodeString, LUnicodeString, 16> {
public:
    // The non-empty elements, each with its zero unit, then one more zero
    // unit; two zero units when nothing is left.
    LBuffer Serialize() const;
    // Replaces the elements with the non-empty strings of a multi-string.
    void Deserialize(const char16_t* serial);
};
