#include "base/LUnicodeStringArray.h"

#include <utility>

LBuffer LUnicodeStringArray::Serialize() const
{
    static const char16_t zero = 0;
    LBuffer serial;
    for (unsigned int i = 0; i < Length(); ++i) {
        const LUnicodeString& item = (*this)[i];
        if (item.Length() != 0) {
            // The item's bytes include its terminator.
            serial.Append(item.GetBuffer().Data(), (item.Length() + 1) * 2);
        }
    }
    if (serial.Size() == 0) {
        serial.Append(&zero, sizeof(zero));
    }
    serial.Append(&zero, sizeof(zero));
    return serial;
}

void LUnicodeStringArray::Deserialize(const char16_t* serial)
{
    L_CHECK_TEXT(serial != nullptr, "serial != 0");
    // Read into a new list first: the serial may be one of this array's
    // own strings.
    LUnicodeStringArray items;
    // The first string is always read, so a leading empty string does not
    // end the list.
    const char16_t* cursor = serial;
    do {
        LUnicodeString item(cursor);
        const unsigned int length = item.Length();
        if (length != 0) {
            items.Add(item);
        }
        cursor += length + 1;
    } while (*cursor != 0);
    *this = std::move(items);
}
