// The stand-in images the build made, and the header fields the tests read
// back from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace StandinTests {

using Bytes = std::vector<unsigned char>;

// "x64" or "x86", and the image's file name (tg5ohrxe.sys ...).
std::string ImagePath(const std::string& arch, const std::string& image);
Bytes ReadImage(const std::string& arch, const std::string& image);
Bytes ReadFileBytes(const std::string& path);

// The fields of a PE file's headers that the installer and Windows check.
struct PeHeaders {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint32_t symbolTable = 0;
    std::uint16_t magic = 0;
    std::uint32_t entryPoint = 0;
    std::uint16_t osMajor = 0, osMinor = 0;
    std::uint16_t subsystemMajor = 0, subsystemMinor = 0;
    std::uint16_t subsystem = 0;
    std::uint16_t dllCharacteristics = 0;
    std::uint32_t checksum = 0;
    std::vector<std::string> sections;
    std::uint64_t endOfSections = 0;  // end of the last section's raw data
};

// Throws std::runtime_error for what is not a PE file.
PeHeaders ReadPeHeaders(const Bytes& file);

}  // namespace StandinTests
