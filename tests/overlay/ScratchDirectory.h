// A temporary folder for one test's files, removed with everything in it when
// the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OverlayTests {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The full path of a file in the folder.
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Writes the bytes to a file in the folder and returns its full path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

    static std::vector<uint8_t> Read(const std::string& path);

private:
    std::string m_path;
};

} // namespace OverlayTests
