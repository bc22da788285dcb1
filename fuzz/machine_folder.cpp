// winsim's loader of a machine folder (machine.txt, registry.reg, the file
// tree and the small text files).
//
// Input: a folder as text. A line "--- NAME" starts the file NAME (a path
// relative to the folder, such as "drives/C/x.txt"); the lines up to the next
// such line are its content. Names that would leave the folder are skipped.
//
// Invariants: a refused folder is refused with MachineFolderError; a loaded
// machine can be saved, the saved folder loads again, and saving that gives
// the same files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <winsim/MachineFolder.h>

#include "FuzzSupport.h"
#include "support/FolderSnapshot.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const fs::path scratch = [] {
        fs::path made = fs::temp_directory_path() / ("qmfuzz-machine-" + std::to_string(getpid()));
        fs::remove_all(made);
        fs::create_directories(made);
        return made;
    }();
    return scratch;
}

bool Acceptable(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '/') return false;
    for (const fs::path& part : fs::path(name)) {
        if (part == ".." || part == ".") return false;
    }
    return true;
}

void WriteFolder(const std::string& text, const fs::path& folder)
{
    fs::create_directories(folder);
    std::istringstream lines(text);
    std::string line;
    std::ofstream out;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "--- ") == 0) {
            out.close();
            const std::string name = line.substr(4);
            if (!Acceptable(name)) continue;
            const fs::path path = folder / name;
            std::error_code error;
            fs::create_directories(path.parent_path(), error);
            out.open(path, std::ios::binary | std::ios::trunc);
            continue;
        }
        if (out.is_open()) out << line << '\n';
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::SharedMachine();
    const fs::path input = Scratch() / "input";
    const fs::path saved = Scratch() / "saved";
    const fs::path again = Scratch() / "again";
    fs::remove_all(input);
    fs::remove_all(saved);
    fs::remove_all(again);
    WriteFolder(std::string(reinterpret_cast<const char*>(data), size), input);

    std::unique_ptr<winsim::Machine> loaded;
    try {
        loaded = winsim::LoadMachine(input.string());
    } catch (const winsim::MachineFolderError&) {
        return 0;
    }
    try {
        winsim::SaveMachine(*loaded, saved.string());
    } catch (const winsim::MachineFolderError& failure) {
        Fuzz::Fail(std::string("a loaded machine cannot be saved: ") + failure.what());
    }
    loaded.reset();
    std::unique_ptr<winsim::Machine> reloaded;
    try {
        reloaded = winsim::LoadMachine(saved.string());
        winsim::SaveMachine(*reloaded, again.string());
    } catch (const winsim::MachineFolderError& failure) {
        Fuzz::Fail(std::string("a saved machine cannot be loaded and saved again: ") + failure.what());
    }
    QM_FUZZ_EXPECT(TestSupport::FolderSnapshot(saved.string()) == TestSupport::FolderSnapshot(again.string()));
    return 0;
}
