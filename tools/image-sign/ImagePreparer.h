// Makes a linker's output signable: the relocation and import directories
// must not lie in discardable sections (the signature check refuses that,
// since a loaded driver would lose them), and a ".lisign2" section must exist
// to take the signature record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ImageSign {

// Changes the file in place and returns one line per change. Raises the
// product's exceptions for images it cannot read, SignatureNotFoundException
// when no ".lisign2" section of at least `recordSize` bytes exists.
std::vector<std::string> PrepareImage(std::vector<std::uint8_t>& file, std::uint64_t recordSize);

}  // namespace ImageSign
