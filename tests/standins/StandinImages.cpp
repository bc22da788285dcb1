#include "StandinImages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/LittleEndian.h"

namespace StandinTests {

namespace {

// The field's bytes, which must lie inside the file.
const unsigned char* FieldAt(const Bytes& b, std::size_t at, std::size_t width)
{
    if (at > b.size() || width > b.size() - at) throw std::runtime_error("header beyond the file");
    return b.data() + at;
}

std::uint32_t Read16(const Bytes& b, std::size_t at)
{
    return LCommon::Load16(FieldAt(b, at, 2));
}

std::uint32_t Read32(const Bytes& b, std::size_t at)
{
    return LCommon::Load32(FieldAt(b, at, 4));
}

}  // namespace

std::string ImagePath(const std::string& arch, const std::string& image)
{
    return std::string(QM_STANDIN_IMAGE_DIR) + "/" + arch + "/" + image;
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadImage(const std::string& arch, const std::string& image)
{
    return ReadFileBytes(ImagePath(arch, image));
}

PeHeaders ReadPeHeaders(const Bytes& file)
{
    if (Read16(file, 0) != 0x5A4D) throw std::runtime_error("no MZ signature");
    const std::size_t pe = Read32(file, 0x3C);
    if (Read32(file, pe) != 0x4550) throw std::runtime_error("no PE signature");
    PeHeaders h;
    h.machine = Read16(file, pe + 4);
    const std::uint32_t sectionCount = Read16(file, pe + 6);
    h.symbolTable = Read32(file, pe + 12);
    const std::size_t optional = pe + 24;
    const std::size_t optionalSize = Read16(file, pe + 20);
    h.characteristics = Read16(file, pe + 22);
    h.magic = Read16(file, optional);
    h.entryPoint = Read32(file, optional + 16);
    h.osMajor = Read16(file, optional + 40);
    h.osMinor = Read16(file, optional + 42);
    h.subsystemMajor = Read16(file, optional + 48);
    h.subsystemMinor = Read16(file, optional + 50);
    h.checksum = Read32(file, optional + 64);
    h.subsystem = Read16(file, optional + 68);
    h.dllCharacteristics = Read16(file, optional + 70);
    const std::size_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = table + i * 40;
        if (at + 40 > file.size()) throw std::runtime_error("section table beyond the file");
        std::string name(reinterpret_cast<const char*>(&file[at]), 8);
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        h.sections.push_back(name);
        const std::uint64_t end = static_cast<std::uint64_t>(Read32(file, at + 20)) + Read32(file, at + 16);
        h.endOfSections = std::max(h.endOfSections, end);
    }
    return h;
}

}  // namespace StandinTests
