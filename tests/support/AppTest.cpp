#include "support/AppTest.h"

#include "system/Library.h"
#include "system/OsVersion.h"

namespace TestSupport {

void AppTest::SetUp()
{
    StartLibrary();
}

void AppTest::TearDown()
{
    StopLibrary();
}

void AppTest::StartLibrary()
{
    StopLibrary();
    // The version probe caches for the life of a process; each test is a new
    // process on a new machine.
    LCommon::ResetOsVersionProbe();
    LibraryInitialize(1);
    m_started = true;
}

void AppTest::StopLibrary()
{
    if (m_started) {
        m_started = false;
        LibraryTerminate();
    }
}

std::string AppTest::LastMessageBoxText() const
{
    return MessageBoxes().empty() ? std::string() : Narrow(MessageBoxes().back().text);
}

std::string AppTest::LastMessageBoxCaption() const
{
    return MessageBoxes().empty() ? std::string() : Narrow(MessageBoxes().back().caption);
}

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t unit : text) {
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

}  // namespace TestSupport
