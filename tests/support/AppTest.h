// Test fixture for the application layer: a fresh machine with the library
// started on it, as the process entry would leave it for a command.
#pragma once

#include <string>

#include "support/TestMachine.h"

namespace TestSupport {

class AppTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the library on the machine as it is now (call after changing
    // the machine's facts in a test).
    void StartLibrary();
    void StopLibrary();

    std::size_t MessageBoxCount() const { return MessageBoxes().size(); }
    // The last message box's text in 8 bits (the installer's texts are ASCII).
    std::string LastMessageBoxText() const;
    std::string LastMessageBoxCaption() const;

private:
    bool m_started = false;
};

// UTF-16 to 8 bits for ASCII texts in assertions.
std::string Narrow(const std::u16string& text);

}  // namespace TestSupport
