// A machine for the lifetime tests: the library started, the driver's
// service key, and holder files on a fixed disk, a network share and a
// removable drive. The record is read and written here straight in
// winsim's registry, past the product's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/AppTest.h"

namespace LifeTimeTest {

// The driver's service name and its key.
extern const char16_t kService[];
// Holder program files, on C: (fixed), \\srv\share (UNC) and E: (removable).
extern const char16_t kFixedHolder[];
extern const char16_t kUncHolder[];
extern const char16_t kRemovableHolder[];

const std::uint64_t kMillisecondsPerDay = 24ull * 60 * 60 * 1000;

class Fixture : public TestSupport::AppTest {
protected:
    void SetUp() override;

    // Keys are named relative to the service key: u"" is the service key
    // itself, u"LifeTime\\AB" a holder.
    bool HasKey(const std::u16string& relative) const;
    std::vector<std::u16string> Subkeys(const std::u16string& relative) const;
    // Null when the key or the value is missing.
    const winsim::Registry::Value* FindValue(const std::u16string& relative, const std::u16string& name) const;
    // The value's type and bytes in one text, such as "REG_DWORD 01 00 00 00"
    // or "(none)", so that one comparison shows what was found.
    std::string Describe(const std::u16string& relative, const std::u16string& name) const;

    void SetDword(const std::u16string& relative, const std::u16string& name, std::uint32_t number);
    void SetString(const std::u16string& relative, const std::u16string& name, const std::u16string& text);
    void SetRaw(const std::u16string& relative, const std::u16string& name, DWORD type,
                const std::vector<unsigned char>& bytes);
    void RemoveKey(const std::u16string& relative);
    void RemoveValue(const std::u16string& relative, const std::u16string& name);
    // A holder record as the product writes it.
    void RecordFileHolder(const std::u16string& unique, const std::u16string& file);
    void RecordTimeHolder(const std::u16string& unique, std::uint64_t time);

    std::uint64_t Now() const { return machine.clock.SystemTime(); }
};

// The text's UTF-16LE units and a NUL, as stored and as sent to drivers.
std::vector<unsigned char> Utf16Bytes(const std::u16string& text);
// The number's low `size` bytes, least significant first.
std::vector<unsigned char> LittleEndianBytes(std::uint64_t number, unsigned int size);

// A value description as Describe gives it.
std::string DwordText(std::uint32_t number);
std::string StringText(const std::u16string& text);
std::string TimeText(std::uint64_t time);

}  // namespace LifeTimeTest
