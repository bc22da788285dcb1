// The registry rows of the Win32 conformance table, each checked the way the
// probe program checks it, so that the same list can run under Wine.
#include <windows.h>

#include <vector>

#include "support/ConformanceRow.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::kWrongResult;
// Each probe works in a scratch key and answers the call's result, or
// kWrongResult (-1 as an LSTATUS).
using ConformanceRow = TestSupport::ConformanceRow<LSTATUS, HKEY>;

HKEY CreateKey(HKEY parent, const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

LSTATUS DeleteKeyWithSubkey(HKEY scratch)
{
    HKEY parent = CreateKey(scratch, u"Parent");
    HKEY child = CreateKey(parent, u"Child");
    RegCloseKey(child);
    RegCloseKey(parent);
    return RegDeleteKeyW(scratch, u"Parent");
}

LSTATUS DeleteMissingKey(HKEY scratch)
{
    return RegDeleteKeyW(scratch, u"Missing");
}

LSTATUS OpenMissingKey(HKEY scratch)
{
    HKEY key = reinterpret_cast<HKEY>(1);
    LSTATUS status = RegOpenKeyExW(scratch, u"Missing", 0, KEY_READ, &key);
    return key == nullptr ? status : kWrongResult;
}

LSTATUS QueryWithShortBuffer(HKEY scratch)
{
    std::vector<BYTE> value(100, 0x5A);
    RegSetValueExW(scratch, u"Hundred", 0, REG_BINARY, value.data(), 100);
    BYTE buffer[8];
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(scratch, u"Hundred", nullptr, &type, buffer, &size);
    return (size == 100 && type == REG_BINARY) ? status : kWrongResult;
}

LSTATUS QueryWithNullData(HKEY scratch)
{
    const BYTE value[12] = {};
    RegSetValueExW(scratch, u"Twelve", 0, REG_BINARY, value, sizeof(value));
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(scratch, u"Twelve", nullptr, nullptr, nullptr, &size);
    return size == 12 ? status : kWrongResult;
}

LSTATUS QueryMissingValue(HKEY scratch)
{
    DWORD size = 0;
    return RegQueryValueExW(scratch, u"Missing", nullptr, nullptr, nullptr, &size);
}

LSTATUS DeleteMissingValue(HKEY scratch)
{
    return RegDeleteValueW(scratch, u"Missing");
}

LSTATUS EnumLongNameWithRoomFor33(HKEY scratch)
{
    const std::u16string name(50, u'n');
    RegCloseKey(CreateKey(scratch, name.c_str()));
    WCHAR buffer[33];
    DWORD count = 33;
    LSTATUS status = RegEnumKeyExW(scratch, 0, buffer, &count, nullptr, nullptr, nullptr, nullptr);
    return count == 33 ? status : kWrongResult;
}

LSTATUS EnumPastTheEnd(HKEY scratch)
{
    RegCloseKey(CreateKey(scratch, u"Only"));
    WCHAR buffer[16];
    DWORD count = 16;
    return RegEnumKeyExW(scratch, 1, buffer, &count, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS SetEmptyStringWithTerminator(HKEY scratch)
{
    const WCHAR empty[] = u"";
    LSTATUS status = RegSetValueExW(scratch, u"Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), 2);
    DWORD size = 0;
    DWORD type = 0;
    RegQueryValueExW(scratch, u"Empty", nullptr, &type, nullptr, &size);
    return (size == 2 && type == REG_SZ) ? status : kWrongResult;
}

const ConformanceRow kRows[] = {
    {"RegDeleteKeyW", "key still has a subkey", DeleteKeyWithSubkey, ERROR_ACCESS_DENIED},
    {"RegDeleteKeyW", "key missing", DeleteMissingKey, ERROR_FILE_NOT_FOUND},
    {"RegOpenKeyExW", "key missing", OpenMissingKey, ERROR_FILE_NOT_FOUND},
    {"RegQueryValueExW", "100-byte value, 8-byte buffer", QueryWithShortBuffer, ERROR_MORE_DATA},
    {"RegQueryValueExW", "data pointer null", QueryWithNullData, ERROR_SUCCESS},
    {"RegQueryValueExW", "value missing", QueryMissingValue, ERROR_FILE_NOT_FOUND},
    {"RegDeleteValueW", "value missing", DeleteMissingValue, ERROR_FILE_NOT_FOUND},
    {"RegEnumKeyExW", "name of 50 units, room for 33", EnumLongNameWithRoomFor33, ERROR_MORE_DATA},
    {"RegEnumKeyExW", "index past the end", EnumPastTheEnd, ERROR_NO_MORE_ITEMS},
    {"RegSetValueExW", "empty REG_SZ with its terminator", SetEmptyStringWithTerminator, ERROR_SUCCESS},
};

class RegistryConformanceTest : public MachineTest, public ::testing::WithParamInterface<ConformanceRow> {};

TEST_P(RegistryConformanceTest, MatchesWindows)
{
    HKEY scratch = CreateKey(HKEY_CURRENT_USER, u"Software\\ConformanceProbe");
    ASSERT_NE(scratch, nullptr);
    TestSupport::ExpectMatchesWindows(GetParam(), scratch);
    RegCloseKey(scratch);
}

INSTANTIATE_TEST_SUITE_P(Win32, RegistryConformanceTest, ::testing::ValuesIn(kRows));

}  // namespace
