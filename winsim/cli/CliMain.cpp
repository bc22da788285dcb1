#include "CliMain.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "CliArguments.h"
#include "Commands.h"

using namespace winsim::Cli;

namespace {

void PrintOverview(std::FILE* out)
{
    std::fprintf(out,
                 "usage: winsim COMMAND DIR [ARGUMENTS...]\n"
                 "\n"
                 "Sets up and inspects simulated Windows machines kept in folders. The host build of\n"
                 "a program runs on one with WINSIM_MACHINE=DIR.\n"
                 "\n"
                 "Commands:\n");
    for (const Command& command : AllCommands()) {
        std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    }
    std::fprintf(out, "\n`winsim COMMAND --help` tells more about one.\n");
}

bool IsHelp(const std::string& word)
{
    return word == "--help" || word == "-h" || word == "/?";
}

}  // namespace

int winsim::Cli::Main(int argc, char** argv)
{
    const Words all(argv + 1, argv + argc);
    if (all.empty()) {
        PrintOverview(stderr);
        return 2;
    }
    if (IsHelp(all[0]) || all[0] == "help") {
        PrintOverview(stdout);
        return 0;
    }
    const Command* found = nullptr;
    std::size_t used = 0;
    for (const Command& command : AllCommands()) {
        const char* space = std::strchr(command.name, ' ');
        if (!space && all[0] == command.name) {
            found = &command;
            used = 1;
        } else if (space && all[0] == std::string(command.name, space) && all.size() > 1 && all[1] == space + 1) {
            found = &command;
            used = 2;
        }
    }
    if (!found) {
        // "reg" or "reg frob": name the commands of that family.
        std::string family;
        for (const Command& command : AllCommands()) {
            const char* space = std::strchr(command.name, ' ');
            if (space && all[0] == std::string(command.name, space)) {
                family += family.empty() ? "" : ", ";
                family += command.name;
            }
        }
        if (!family.empty()) {
            std::fprintf(stderr, "winsim %s: expected one of: %s\n", all[0].c_str(), family.c_str());
        } else {
            std::fprintf(stderr, "winsim: unknown command \"%s\"; `winsim --help` lists them\n", all[0].c_str());
        }
        return 2;
    }
    const Words words(all.begin() + static_cast<std::ptrdiff_t>(used), all.end());
    for (const std::string& word : words) {
        if (IsHelp(word)) {
            std::fputs(found->help, stdout);
            return 0;
        }
        if (word == "--") {
            break;
        }
    }
    try {
        return found->run(words);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "winsim %s: %s\n(`winsim %s --help` shows the usage)\n", found->name, error.what(),
                     found->name);
        return 2;
    } catch (const CommandError& error) {
        std::fprintf(stderr, "winsim %s: %s\n", found->name, error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "winsim %s: %s\n", found->name, error.what());
        return 1;
    }
}
