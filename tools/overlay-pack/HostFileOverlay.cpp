#include "HostFileOverlay.h"

#include "Utf8.h"

#include <typeinfo>

#include "base/LUnicodeStringException.h"
#include "base/TypeName.h"

namespace OverlayPack {

namespace {

const char16_t ImagePath[] = u"C:\\qmdrvinst.exe";

} // namespace

HostFileOverlay::HostFileOverlay(const std::vector<uint8_t>& file)
{
    // Whichever machine is current, the reader's calls go to this one.
    const winsim::ScopedMachine current(m_machine);
    m_machine.files.MakeFile(ImagePath, std::vector<unsigned char>(file.begin(), file.end()));
    m_content = LPtrRef<OverlayContent>(new OverlayContent(ImagePath));
}

HostFileOverlay::~HostFileOverlay()
{
    // The mapping is closed on the machine that holds it.
    const winsim::ScopedMachine current(m_machine);
    m_content = LPtrRef<OverlayContent>();
}

std::vector<uint8_t> HostFileOverlay::Read(const std::u16string& name, uint32_t platform, uint32_t language) const
{
    // Lookups read the mapped bytes only; no machine call is made.
    const LBuffer bytes = m_content->GetOverlay(LUnicodeString(name.c_str(), static_cast<unsigned int>(name.size())),
                                                platform, language);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
}

uint64_t HostFileOverlay::TrailingSize() const
{
    return uint64_t{m_content->GetFileSize()} - m_content->GetOverlayStart() - m_content->GetOverlaySize();
}

std::string ReaderFailureText(const LBaseException& failure)
{
    if (const auto* described = dynamic_cast<const LUnicodeStringException*>(&failure)) {
        const LUnicodeString& message = described->GetMessage();
        return Utf16ToUtf8(std::u16string(message.Data() ? message.Data() : u"", message.Length()));
    }
    // Failures without a message (the file mapping's) are named by class and line.
    char type[256];
    if (GetReadableTypeName(typeid(failure), type, sizeof type) >= sizeof type) type[0] = '\0';
    return std::string("the installer's reader failed (") + type + " at line " + std::to_string(failure.GetLine()) + ")";
}

} // namespace OverlayPack
