// The type identifier in a service's key: only a REG_SZ value of the
// identifier is current; anything else is rewritten.
#include <gtest/gtest.h>

#include <windows.h>

#include "RegistrationTestSupport.h"
#include "base/Guid.h"
#include "drivermanagement/gen4/TypeGuid.h"
#include "system/RegistryKey.h"

using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using DriverManagement::Gen4::TypeGuid;
using LCommon::System::RegistryKey;
using namespace RegistrationTest;

namespace {

const GUID kType = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
const char16_t kTypeText[] = u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

class TypeGuidTest : public Fixture {
protected:
    LPtrRef<TypeGuid> Make() { return LPtrRef<TypeGuid>(new TypeGuid(kName, LCommon::Guid(kType))); }

    void MakeKey() { machine.registry.CreateKey(std::u16string(kServicesKey) + kName); }

    void SetValue(DWORD type, const std::u16string& text)
    {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
        machine.registry.FindKey(std::u16string(kServicesKey) + kName)
            ->SetValue(u"TypeGuid", type, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(char16_t)));
    }

    // The stored value's type and text; type 0 when there is none.
    std::pair<DWORD, std::u16string> Stored() const
    {
        const winsim::Registry::Value* value = KeyValue(u"TypeGuid");
        if (!value) {
            return {0, std::u16string()};
        }
        const char16_t* units = reinterpret_cast<const char16_t*>(value->data.data());
        return {value->type, std::u16string(units, value->data.size() / 2 - 1)};
    }
};

TEST_F(TypeGuidTest, TheKeyPathAndIdentifierText)
{
    LPtrRef<TypeGuid> type = Make();
    EXPECT_EQ(LUnicodeString(u"System\\CurrentControlSet\\Services\\qmtest"), type->GetKeyPath());
    EXPECT_EQ(LUnicodeString(kTypeText), type->GetTypeIdentifier());
}

TEST_F(TypeGuidTest, AMissingKeyIsNotInstalledAndCannotBeInstalled)
{
    LPtrRef<TypeGuid> type = Make();
    EXPECT_EQ(0u, type->IsInstalled());
    EXPECT_EQ(0u, type->IsInstalledUpToDate());
    EXPECT_THROW(type->Install(1), RegistryKey::KeyNotFoundException);
    EXPECT_EQ(RemoveResult::NotInstalled, type->Remove(1));
}

TEST_F(TypeGuidTest, InstallWritesTheIdentifierAsAString)
{
    MakeKey();
    LPtrRef<TypeGuid> type = Make();
    EXPECT_EQ(0u, type->IsInstalled());
    EXPECT_EQ(InstallResult::Installed, type->Install(1));
    EXPECT_EQ(std::make_pair(static_cast<DWORD>(REG_SZ), std::u16string(kTypeText)), Stored());
    EXPECT_EQ(1u, type->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, type->Install(1));
}

TEST_F(TypeGuidTest, OnlyAStringOfTheIdentifierIsCurrent)
{
    MakeKey();
    LPtrRef<TypeGuid> type = Make();
    SetValue(REG_SZ, u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
    EXPECT_EQ(1u, type->IsInstalledUpToDate()) << "letter case does not count";

    SetValue(REG_EXPAND_SZ, kTypeText);
    EXPECT_EQ(1u, type->IsInstalled());
    EXPECT_EQ(0u, type->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::Updated, type->Install(1));
    EXPECT_EQ(std::make_pair(static_cast<DWORD>(REG_SZ), std::u16string(kTypeText)), Stored());

    SetValue(REG_SZ, u"{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(0u, type->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::Updated, type->Install(1));
    EXPECT_EQ(1u, type->IsInstalledUpToDate());
}

TEST_F(TypeGuidTest, RemovalDeletesTheValueOnly)
{
    MakeKey();
    LPtrRef<TypeGuid> type = Make();
    ASSERT_EQ(InstallResult::Installed, type->Install(1));
    EXPECT_EQ(RemoveResult::Removed, type->Remove(1));
    EXPECT_EQ(0u, Stored().first);
    EXPECT_NE(nullptr, machine.registry.FindKey(std::u16string(kServicesKey) + kName));
    EXPECT_EQ(RemoveResult::NotInstalled, type->Remove(1));
}

TEST_F(TypeGuidTest, AStandardUserCannotWriteIt)
{
    MakeKey();
    machine.facts.isAdministrator = false;
    EXPECT_THROW(Make()->Install(1), RegistryKey::AccessDeniedException);
    EXPECT_EQ(0u, Stored().first);
}

}  // namespace
