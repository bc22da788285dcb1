// The machine codes of a PE file header that winsim's machines run: one
// list for the simulated loader (PeLayout) and for the models that check an
// image against their machine's architecture (ImageFacts::machine).
#pragma once

#include <cstdint>

namespace winsim {
namespace ImageMachine {

enum : std::uint16_t {
    I386 = 0x014C,
    Ia64 = 0x0200,
    Amd64 = 0x8664,
};

}  // namespace ImageMachine
}  // namespace winsim
