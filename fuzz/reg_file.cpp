// winsim's reader of regedit's text form (registry.reg of a machine folder).
//
// Invariants: a refused text leaves the registry exactly as it was; an
// accepted one is written back, that text is read again and gives the same
// text once more (the form keeps everything it reads).
#include <cstddef>
#include <cstdint>
#include <string>

#include <winsim/RegistryFile.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Any starting content would do: the reader fills a model of its own.
    winsim::Registry registry(winsim::Registry::Content::Empty);
    static const std::string before = winsim::WriteRegistryText(registry);
    try {
        winsim::ReadRegistryText(text, registry);
    } catch (const winsim::RegistryFileError&) {
        QM_FUZZ_EXPECT(winsim::WriteRegistryText(registry) == before);
        return 0;
    }
    std::string written;
    try {
        written = winsim::WriteRegistryText(registry);
    } catch (const winsim::RegistryFileError& failure) {
        Fuzz::Fail(std::string("an accepted registry cannot be written: ") + failure.what());
    }
    winsim::Registry again(winsim::Registry::Content::Empty);
    try {
        winsim::ReadRegistryText(written, again);
    } catch (const winsim::RegistryFileError& failure) {
        Fuzz::Fail(std::string("a written registry cannot be read: ") + failure.what());
    }
    QM_FUZZ_EXPECT(winsim::WriteRegistryText(again) == written);
    return 0;
}
