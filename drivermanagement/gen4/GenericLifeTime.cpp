#include "drivermanagement/gen4/GenericLifeTime.h"

#include <windows.h>

#include <cstdint>

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "system/File.h"
#include "system/RegistryKey.h"

namespace DriverManagement {
namespace Gen4 {

using LCommon::System::File;
using LCommon::System::RegistryKey;

namespace {

const uint16_t kHeaderSize = 16;

void AppendLittleEndian(LBuffer& message, uint32_t number, unsigned int size)
{
    unsigned char bytes[4];
    for (unsigned int i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((number >> (8 * i)) & 0xFF);
    }
    message.Append(bytes, size);
}

// The text's UTF-16LE units and a terminating NUL.
void AppendText(LBuffer& message, const LUnicodeString& text)
{
    const char16_t* units = text.Data();
    for (unsigned int i = 0; i < text.Length(); ++i) {
        AppendLittleEndian(message, units[i], 2);
    }
    AppendLittleEndian(message, 0, 2);
}

// Its length field has 16 bits: a longer text would give the driver a
// length that cuts it short.
uint16_t TextBytes(const LUnicodeString& text)
{
    L_CHECK_TEXT(text.Length() < 0x7FFF, "text.Length() < 0x7FFF");
    return static_cast<uint16_t>((text.Length() + 1) * 2);
}

// Opens the device for sending only, without keeping anyone else out.
LPtrRef<File> OpenDevice(const LUnicodeString& deviceName)
{
    return LPtrRef<File>(new File(deviceName, File::Read, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                                  OPEN_EXISTING));
}

void Send(File& device, unsigned int controlCode, const LBuffer& message)
{
    try {
        device.Control(controlCode, message);
    } catch (const File::MoreDataException&) {
        // No answer is expected; a driver that offers one has still taken the message.
    }
}

}  // namespace

GenericLifeTime::GenericLifeTime(LUnicodeString serviceName, LUnicodeString unique, LUnicodeString filePathName)
    : DriverManagement::GenericLifeTime(serviceName, unique, filePathName)
{
}

GenericLifeTime::~GenericLifeTime() = default;

void GenericLifeTime::Attach(unsigned int automatic)
{
    try {
        DriverManagement::GenericLifeTime::Attach(automatic);
    } catch (const RegistryKey::AccessDeniedException& denied) {
        try {
            AttachThroughDriver(automatic);
        } catch (const File::Exception&) {
            throw RegistryKey::AccessDeniedException(denied);
        }
    }
}

void GenericLifeTime::Detach()
{
    try {
        DriverManagement::GenericLifeTime::Detach();
    } catch (const RegistryKey::AccessDeniedException& denied) {
        try {
            DetachThroughDriver();
        } catch (const File::Exception&) {
            throw RegistryKey::AccessDeniedException(denied);
        }
    }
}

void GenericLifeTime::AttachByDevice(LUnicodeString deviceName, unsigned int controlCode, unsigned int automatic)
{
    CheckUnique();
    CheckFilePathName();
    LPtrRef<File> device = OpenDevice(deviceName);
    const bool fileBound = IsFileBoundHolder();
    const LUnicodeString& unique = GetUnique();
    const LUnicodeString& file = GetFilePathName();

    LBuffer message;
    AppendLittleEndian(message, fileBound ? 0 : 1, 4);
    AppendLittleEndian(message, automatic & 0xFF, 1);
    AppendLittleEndian(message, 0, 3);
    AppendLittleEndian(message, kHeaderSize, 2);
    AppendLittleEndian(message, TextBytes(unique), 2);
    AppendLittleEndian(message, fileBound ? kHeaderSize : 0, 2);
    AppendLittleEndian(message, fileBound ? TextBytes(file) : 0, 2);
    AppendText(message, unique);
    if (fileBound) {
        AppendText(message, file);
    }
    Send(*device, controlCode, message);
}

void GenericLifeTime::DetachByDevice(LUnicodeString deviceName, unsigned int controlCode)
{
    CheckUnique();
    LPtrRef<File> device = OpenDevice(deviceName);
    LBuffer message;
    AppendText(message, GetUnique());
    Send(*device, controlCode, message);
}

}  // namespace Gen4
}  // namespace DriverManagement
