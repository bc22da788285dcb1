// Runs a program with arguments (no shell interpretation of them) and
// collects its exit code and both output streams.
#pragma once

#include <string>
#include <vector>

namespace OverlayTests {

struct CommandResult {
    int exitCode; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

CommandResult RunCommand(const std::vector<std::string>& arguments);

} // namespace OverlayTests
