#include "CommandRun.h"

#include "ScratchDirectory.h"

#include <cstdlib>
#include <sys/wait.h>

namespace OverlayTests {

namespace {

std::string Quoted(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& arguments)
{
    ScratchDirectory capture;
    std::string line;
    for (const std::string& argument : arguments) line += Quoted(argument) + " ";
    line += ">" + Quoted(capture.Path("out")) + " 2>" + Quoted(capture.Path("err")) + " </dev/null";
    const int status = std::system(line.c_str());
    const auto text = [&](const char* name) {
        const std::vector<uint8_t> bytes = ScratchDirectory::Read(capture.Path(name));
        return std::string(bytes.begin(), bytes.end());
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("out"), text("err")};
}

} // namespace OverlayTests
