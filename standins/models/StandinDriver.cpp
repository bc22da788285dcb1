/*
 * Simulates the two kernel devices on a winsim machine. At Start, a StandinDriver reads facts from
 * its loaded image, builds the 24-byte state reply and the older-system flag, and hands winsim two
 * StandinDevice objects. Each device forwards every open, close and control request back to the
 * driver, with a flag saying which device was used. The main device keeps an open count that
 * decides refusals. The control device answers the state query, the live holder count and control
 * code 0, whose attach and detach messages edit an in-memory holder list.
 */
#include "StandinDriver.h"

#include <algorithm>

#include <winsim/ImageFacts.h>
#include <winsim/ImageMachine.h>
#include <winsim/Machine.h>
#include <winsim/NameCompare.h>
#include <winsim/errors.h>

namespace Standins {

using winsim::IoRequest;
using winsim::Machine;
using winsim::NamesEqual;

namespace {

// Size of the attach header; the unique string always starts right after it.
const std::size_t kAttachHeader = 16;

// One of the driver's two devices; the driver answers for both.
class StandinDevice : public winsim::DriverModel {
public:
    // The shared_ptr keeps the driver alive for as long as winsim holds either device.
    StandinDevice(std::shared_ptr<StandinDriver> driver, bool control) : m_driver(std::move(driver)), m_control(control)
    {
    }
    // The open argument is ignored; only which device is opened matters.
    DWORD Open(DWORD) override { return m_driver->OpenDevice(m_control); }
    void Close() override { m_driver->CloseDevice(m_control); }
    DWORD DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output) override
    {
        return m_driver->Control(m_control, request, output);
    }

private:
    std::shared_ptr<StandinDriver> m_driver;
    bool m_control;
};

// Little-endian 16-bit read; the caller must make sure two bytes exist at the offset.
std::uint32_t Read16(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Two little-endian halves, low first: bytes 01 00 00 00 give 1.
std::uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return Read16(bytes, at) | (Read16(bytes, at + 2) << 16);
}

void Append32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A UTF-16 string whose last unit, and only that one, is NUL, with at least
// one unit before it; false otherwise.
bool ReadTerminated(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t length, std::u16string* text)
{
    // Under 4 bytes there is no unit before the NUL, an odd length splits a unit, and a span past
    // the end is refused before any byte is read.
    if (length < 4 || length % 2 != 0 || at + length > bytes.size()) {
        return false;
    }
    text->clear();
    for (std::size_t i = at; i < at + length; i += 2) {
        const char16_t unit = static_cast<char16_t>(Read16(bytes, i));
        // A NUL anywhere but the last unit, or a last unit that is not NUL, fails: 6 bytes holding
        // two units and a NUL pass, 6 bytes with the NUL in the middle do not.
        if ((unit == 0) != (i + 2 == at + length)) {
            return false;
        }
        if (unit != 0) text->push_back(unit);
    }
    return true;
}

// Any architecture other than x86 and x64 accepts only IA-64 images.
bool MachineRuns(const Machine& machine, std::uint16_t imageMachine)
{
    switch (machine.facts.architecture) {
    case winsim::ProcessorArchitecture::X86:
        return imageMachine == winsim::ImageMachine::I386;
    case winsim::ProcessorArchitecture::X64:
        return imageMachine == winsim::ImageMachine::Amd64;
    default:
        return imageMachine == winsim::ImageMachine::Ia64;
    }
}

}  // namespace

StandinDriver::StandinDriver(StandinDriverIdentity identity, winsim::ServiceImage image,
                             std::shared_ptr<StandinDriverSettings> settings)
    : m_identity(std::move(identity)), m_image(std::move(image)), m_settings(std::move(settings))
{
}

DWORD StandinDriver::Start(std::vector<DeviceDefinition>* devices)
{
    const Machine& machine = *m_image.machine;
    // The image as it was loaded: the file may change while the driver runs.
    const winsim::ImageFacts facts =
        m_image.loaded ? winsim::ReadImageFacts(*m_image.loaded) : winsim::ImageFacts();
    if (!facts.isImage || !MachineRuns(machine, facts.machine)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    // The real driver answers with constants built from its own version
    // resource and link settings: here they are read back from the image.
    m_stateReply.clear();
    // The high word of fileVersionMS is the major version and the low word the minor: 0x00030001
    // gives 3 and 1.
    Append32(m_stateReply, facts.fileVersionMS >> 16);
    Append32(m_stateReply, facts.fileVersionMS & 0xFFFF);
    Append32(m_stateReply, facts.fileFlags);
    Append32(m_stateReply, facts.osMajor);
    Append32(m_stateReply, facts.osMinor);
    Append32(m_stateReply, 0);
    // Versions compare as one number with the major in the high 16 bits: a 6.1 system gives
    // 0x00060001, below 0x00060002 for an image linked for 6.2, so m_olderOs is set.
    const unsigned int system = (machine.facts.majorVersion << 16) | machine.facts.minorVersion;
    m_olderOs = system < ((static_cast<unsigned int>(facts.osMajor) << 16) | facts.osMinor);
    m_mainOpens = 0;

    // shared_from_this requires the driver to be owned by a shared_ptr already, which the
    // factory's make_shared provides.
    auto self = shared_from_this();
    // Each entry is the link name, the device path and the model; the control device's names add
    // "i".
    devices->push_back({m_identity.name, u"\\Device\\" + m_identity.name, std::make_shared<StandinDevice>(self, false)});
    devices->push_back(
        {m_identity.name + u"i", u"\\Device\\" + m_identity.name + u"i", std::make_shared<StandinDevice>(self, true)});
    return ERROR_SUCCESS;
}

winsim::KernelDriver::StopAnswer StandinDriver::Stop()
{
    // The setting is read at each stop, so a test can change it while the driver runs.
    return m_settings->stopPending ? StopAnswer::Pending : StopAnswer::Unload;
}

DWORD StandinDriver::LiveHolderCount() const
{
    const std::uint64_t now = m_image.machine->clock.SystemTime();
    // A file-bound holder always counts; a time-bound one attached at T counts while now is below
    // T + kTimeHolderLife and stops counting at exactly that time.
    return static_cast<DWORD>(std::count_if(m_holders.begin(), m_holders.end(), [now](const Holder& holder) {
        return holder.mode == QM_HOLDER_BOUND_TO_FILE || now < holder.time + kTimeHolderLife;
    }));
}

DWORD StandinDriver::OpenDevice(bool control)
{
    // Opens of the control device never fail and are not counted.
    if (control) {
        return ERROR_SUCCESS;
    }
    // The checks run in this order, so a test's refusal wins over the older-system and second-user
    // refusals; only an open that passes all of them is counted.
    if (m_settings->openRefusal != 0) {
        return m_settings->openRefusal;
    }
    if (m_identity.refusesOlderOs && m_olderOs) {
        return 0xE0000001;
    }
    if (m_identity.refusesSecondUser && m_mainOpens != 0) {
        return 0xE0000003;
    }
    ++m_mainOpens;
    return ERROR_SUCCESS;
}

void StandinDriver::CloseDevice(bool control)
{
    // The count never drops below zero, even for a close with no counted open.
    if (!control && m_mainOpens != 0) {
        --m_mainOpens;
    }
}

DWORD StandinDriver::Control(bool control, const IoRequest& request, std::vector<unsigned char>& output)
{
    // Requests to the main device get ERROR_INVALID_FUNCTION whatever their code.
    if (!control) {
        return ERROR_INVALID_FUNCTION;
    }
    std::vector<unsigned char> reply;
    if (request.code == StateQueryCode()) {
        reply = m_stateReply;
    } else if (request.code == HolderCountCode()) {
        Append32(reply, LiveHolderCount());
    } else if (request.code == kReferenceMessageCode) {
        // Control code 0 writes no output, and an empty input is refused before anything is
        // recorded.
        return request.input.empty() ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : ReferenceMessage(request.input);
    } else {
        return ERROR_INVALID_FUNCTION;
    }
    // A short buffer gets the first bytes and ERROR_MORE_DATA.
    const std::size_t copied = std::min<std::size_t>(reply.size(), request.outputCapacity);
    // A 16-byte buffer on the 24-byte state reply gets the first 16 bytes and ERROR_MORE_DATA; a
    // zero capacity copies nothing and still returns ERROR_MORE_DATA.
    output.assign(reply.begin(), reply.begin() + copied);
    return copied < reply.size() ? static_cast<DWORD>(ERROR_MORE_DATA) : ERROR_SUCCESS;
}

DWORD StandinDriver::ReferenceMessage(const std::vector<unsigned char>& message)
{
    // Recorded before parsing, so malformed messages appear in ReferenceMessages too.
    m_messages.push_back(message);
    // An attach message starts with a mode of 0 or 1 and the offset 16; a
    // detach string cannot, since no unique string starts with unit 0 or 1.
    if (message.size() >= kAttachHeader && Read32(message, 0) <= 1 && Read16(message, 8) == kAttachHeader) {
        return Attach(message);
    }
    return Detach(message);
}

DWORD StandinDriver::Attach(const std::vector<unsigned char>& message)
{
    // Attach relies on ReferenceMessage having checked the size, a mode of 0 or 1 and the unique
    // offset of 16.
    Holder holder;
    holder.mode = Read32(message, 0);
    holder.automatic = message[4] != 0;
    const std::size_t uniqueBytes = Read16(message, 10);
    const std::size_t fileOffset = Read16(message, 12);
    const std::size_t fileBytes = Read16(message, 14);
    if (!ReadTerminated(message, kAttachHeader, uniqueBytes, &holder.unique)) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::size_t fileStart = kAttachHeader + uniqueBytes;
    // A mode-1 message with a 6-byte unique string must be exactly 22 bytes, with both file fields
    // 0. A mode-0 message with the same unique string and a 6-byte path needs file offset 16 and
    // 28 bytes in all.
    if (holder.mode == QM_HOLDER_BOUND_TO_FILE) {
        // The file path follows the unique string; its offset field repeats 16.
        if (fileOffset != kAttachHeader || fileStart + fileBytes != message.size() ||
            !ReadTerminated(message, fileStart, fileBytes, &holder.file)) {
            return ERROR_INVALID_PARAMETER;
        }
    } else if (fileOffset != 0 || fileBytes != 0 || fileStart != message.size()) {
        return ERROR_INVALID_PARAMETER;
    }
    // Taken from the same machine clock that LiveHolderCount reads.
    holder.time = m_image.machine->clock.SystemTime();
    // A holder attached again replaces its record.
    m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(),
                                   [&](const Holder& kept) { return NamesEqual(kept.unique, holder.unique); }),
                    m_holders.end());
    // The old match is erased first and the new record appended, so a re-attached holder moves to
    // the end with a fresh time.
    m_holders.push_back(holder);
    return ERROR_SUCCESS;
}

DWORD StandinDriver::Detach(const std::vector<unsigned char>& message)
{
    std::u16string unique;
    // The whole message is the unique string; a name that no holder has changes nothing and still
    // succeeds.
    if (!ReadTerminated(message, 0, message.size(), &unique)) {
        return ERROR_INVALID_PARAMETER;
    }
    m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(),
                                   [&](const Holder& kept) { return NamesEqual(kept.unique, unique); }),
                    m_holders.end());
    return ERROR_SUCCESS;
}

}  // namespace Standins
