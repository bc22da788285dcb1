// The installer's overlay reader over a whole file: DOS and PE headers,
// section table, overlay header, directory (raw or zlib), then every lookup
// the directory suggests, by name, platform and language, and the read of
// each stream, raw or zlib.
//
// Invariants: a stream that is found has exactly its declared unpacked size;
// reading it again, or through the manager, gives the same bytes; a name the
// directory lacks is NotFound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "overlay/LanguageOverlay.h"
#include "overlay/NameOverlay.h"
#include "overlay/OverlayEncoding.h"
#include "overlay/OverlayContent.h"
#include "overlay/OverlayManager.h"
#include "overlay/PlatformOverlay.h"

namespace {

const char16_t kPath[] = u"C:\\qmdrvinst.exe";

std::vector<unsigned char> Bytes(const LBuffer& buffer)
{
    return std::vector<unsigned char>(buffer.Data(), buffer.Data() + buffer.Size());
}

// Looks the name up with these codes and checks what comes back against the
// descriptor the lookup rules pick.
void CheckLookup(OverlayContent& content, const NameOverlay& entry, unsigned int platform, unsigned int language)
{
    // The first entry of that name is the one looked in.
    const OverlayContent::NameArray& names = content.GetNames();
    const NameOverlay* first = &entry;
    for (unsigned int n = 0; n < names.Length(); ++n) {
        if (names[n]->GetName() == entry.GetName()) {
            first = names[n].Get();
            break;
        }
    }
    const NameOverlay& name = *first;
    // The descriptor the first-match rules select, if any.
    const LanguageOverlay* expected = nullptr;
    bool platformFound = false;
    const NameOverlay::PlatformArray& platforms = name.GetPlatforms();
    for (unsigned int p = 0; p < platforms.Length() && !platformFound; ++p) {
        const PlatformOverlay& candidate = *platforms[p];
        if (candidate.GetPlatform() != platform && candidate.GetPlatform() != OverlayWildcardCode) continue;
        platformFound = true;
        const PlatformOverlay::LanguageArray& languages = candidate.GetLanguages();
        for (unsigned int l = 0; l < languages.Length(); ++l) {
            if (languages[l]->GetLanguage() == language || languages[l]->GetLanguage() == OverlayWildcardCode) {
                expected = languages[l].Get();
                break;
            }
        }
    }
    LBuffer found;
    const bool refused = Fuzz::Refused([&] { found = content.GetOverlay(name.GetName(), platform, language); });
    if (expected == nullptr) {
        QM_FUZZ_EXPECT(refused);
        return;
    }
    if (refused) return;  // a damaged stream
    QM_FUZZ_EXPECT(found.Size() == expected->GetUnpackedSize());
    LBuffer second;
    QM_FUZZ_EXPECT(!Fuzz::Refused([&] { second = content.GetOverlay(name.GetName(), platform, language); }));
    QM_FUZZ_EXPECT(Bytes(found) == Bytes(second));

    OverlayManager manager;
    manager.SetSource(kPath, platform, language);
    LBuffer managed;
    QM_FUZZ_EXPECT(!Fuzz::Refused([&] { managed = manager.GetOverlay(name.GetName()); }));
    QM_FUZZ_EXPECT(Bytes(found) == Bytes(managed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    winsim::Machine& machine = Fuzz::SharedMachine();
    machine.files.MakeFile(kPath, std::vector<unsigned char>(data, data + size));

    LPtrRef<OverlayContent> content;
    if (Fuzz::Refused([&] { content = LPtrRef<OverlayContent>(new OverlayContent(kPath)); })) return 0;

    QM_FUZZ_EXPECT(content->GetOverlayStart() + static_cast<unsigned long long>(content->GetOverlaySize()) <= size);
    const OverlayContent::NameArray& names = content->GetNames();
    // Enough lookups to reach every entry of a small directory, no more.
    const unsigned int limit = 64;
    unsigned int lookups = 0;
    for (unsigned int n = 0; n < names.Length() && lookups < limit; ++n) {
        const NameOverlay& name = *names[n];
        const NameOverlay::PlatformArray& platforms = name.GetPlatforms();
        for (unsigned int p = 0; p < platforms.Length() && lookups < limit; ++p) {
            const PlatformOverlay::LanguageArray& languages = platforms[p]->GetLanguages();
            for (unsigned int l = 0; l < languages.Length() && lookups < limit; ++l, ++lookups) {
                CheckLookup(*content, name, platforms[p]->GetPlatform(), languages[l]->GetLanguage());
            }
            // A language no entry names.
            CheckLookup(*content, name, platforms[p]->GetPlatform(), 0x12345);
        }
    }
    // A name no entry has.
    LBuffer missing;
    bool notFound = false;
    try {
        missing = content->GetOverlay(u"\x1F" u"no such name", 0, 0);
    } catch (const OverlayManager::NotFound&) {
        notFound = true;
    } catch (const LBaseException&) {
    }
    bool named = false;
    for (unsigned int n = 0; n < names.Length(); ++n) named = named || names[n]->GetName() == u"\x1F" u"no such name";
    QM_FUZZ_EXPECT(named || notFound);
    return 0;
}
