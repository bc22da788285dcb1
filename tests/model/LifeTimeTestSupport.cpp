#include "LifeTimeTestSupport.h"

#include <windows.h>

#include <cstdio>
#include <winsim/Registry.h>

#include "support/RegistryReads.h"

namespace LifeTimeTest {

const char16_t kService[] = u"qmlife";
const char16_t kFixedHolder[] = u"C:\\Program Files\\Quillmarsh\\host.exe";
const char16_t kUncHolder[] = u"\\\\srv\\share\\Quillmarsh\\host.exe";
const char16_t kRemovableHolder[] = u"E:\\Quillmarsh\\host.exe";

namespace {

std::u16string FullPath(const std::u16string& relative)
{
    std::u16string path = TestSupport::RegistryReads::ServiceKey(kService);
    if (!relative.empty()) {
        path += u"\\" + relative;
    }
    return path;
}

}  // namespace

std::vector<unsigned char> Utf16Bytes(const std::u16string& text)
{
    return winsim::UnitBytes(text);
}

std::vector<unsigned char> LittleEndianBytes(std::uint64_t number, unsigned int size)
{
    std::vector<unsigned char> bytes;
    for (unsigned int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<unsigned char>((number >> (8 * i)) & 0xFF));
    }
    return bytes;
}

namespace {

std::string Text(DWORD type, const std::vector<unsigned char>& bytes)
{
    std::string text;
    switch (type) {
    case REG_SZ:
        text = "REG_SZ";
        break;
    case REG_BINARY:
        text = "REG_BINARY";
        break;
    case REG_DWORD:
        text = "REG_DWORD";
        break;
    default:
        text = "type " + std::to_string(type);
    }
    for (unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), " %02X", byte);
        text += hex;
    }
    return text;
}

}  // namespace

void Fixture::SetUp()
{
    AppTest::SetUp();
    machine.registry.CreateKey(FullPath(u""));
    machine.files.MakeFile(kFixedHolder, "MZ");
    machine.files.AddShare(u"srv", u"share");
    machine.files.MakeFile(kUncHolder, "MZ");
    machine.files.AddDrive(u'E', winsim::DriveType::Removable);
    machine.files.MakeFile(kRemovableHolder, "MZ");
}

bool Fixture::HasKey(const std::u16string& relative) const
{
    return machine.registry.FindKey(FullPath(relative)) != nullptr;
}

std::vector<std::u16string> Fixture::Subkeys(const std::u16string& relative) const
{
    std::vector<std::u16string> names;
    if (std::shared_ptr<winsim::Registry::Key> key = machine.registry.FindKey(FullPath(relative))) {
        for (const std::shared_ptr<winsim::Registry::Key>& subkey : key->Subkeys()) {
            names.push_back(subkey->Name());
        }
    }
    return names;
}

const winsim::Registry::Value* Fixture::FindValue(const std::u16string& relative, const std::u16string& name) const
{
    const std::shared_ptr<winsim::Registry::Key> key = machine.registry.FindKey(FullPath(relative));
    return key ? key->FindValue(name) : nullptr;
}

std::string Fixture::Describe(const std::u16string& relative, const std::u16string& name) const
{
    const winsim::Registry::Value* value = FindValue(relative, name);
    return value ? Text(value->type, value->data) : "(none)";
}

void Fixture::SetDword(const std::u16string& relative, const std::u16string& name, std::uint32_t number)
{
    SetRaw(relative, name, REG_DWORD, LittleEndianBytes(number, 4));
}

void Fixture::SetString(const std::u16string& relative, const std::u16string& name, const std::u16string& text)
{
    SetRaw(relative, name, REG_SZ, Utf16Bytes(text));
}

void Fixture::SetRaw(const std::u16string& relative, const std::u16string& name, DWORD type,
                     const std::vector<unsigned char>& bytes)
{
    machine.registry.CreateKey(FullPath(relative))->SetValue(name, type, bytes);
}

void Fixture::RemoveKey(const std::u16string& relative)
{
    const std::size_t split = relative.rfind(u'\\');
    std::shared_ptr<winsim::Registry::Key> parent =
        machine.registry.FindKey(FullPath(split == std::u16string::npos ? u"" : relative.substr(0, split)));
    ASSERT_TRUE(parent && parent->RemoveSubkey(relative.substr(split + 1)));
}

void Fixture::RemoveValue(const std::u16string& relative, const std::u16string& name)
{
    std::shared_ptr<winsim::Registry::Key> key = machine.registry.FindKey(FullPath(relative));
    ASSERT_TRUE(key && key->DeleteValue(name));
}

void Fixture::RecordFileHolder(const std::u16string& unique, const std::u16string& file)
{
    SetDword(u"LifeTime\\" + unique, u"Mode", 0);
    SetString(u"LifeTime\\" + unique, u"File", file);
}

void Fixture::RecordTimeHolder(const std::u16string& unique, std::uint64_t time)
{
    SetDword(u"LifeTime\\" + unique, u"Mode", 1);
    SetRaw(u"LifeTime\\" + unique, u"Time", REG_BINARY, LittleEndianBytes(time, 8));
}

std::string DwordText(std::uint32_t number)
{
    return Text(REG_DWORD, LittleEndianBytes(number, 4));
}

std::string StringText(const std::u16string& text)
{
    return Text(REG_SZ, Utf16Bytes(text));
}

std::string TimeText(std::uint64_t time)
{
    return Text(REG_BINARY, LittleEndianBytes(time, 8));
}

}  // namespace LifeTimeTest
