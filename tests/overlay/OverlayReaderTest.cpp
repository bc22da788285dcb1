// The installer's overlay reader on a simulated machine: the minimal overlay
// of the format's description, first-match lookup, every format error with
// its line and trace, bounds that must not wrap in 32 bits, and the manager's
// loading.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CommandRun.h"
#include "OverlayPackError.h"
#include "OverlayReaderSupport.h"
#include "OverlayWriter.h"
#include "PeFileLayout.h"
#include "ScratchDirectory.h"
#include "base/PeLayout.h"
#include "overlay/OverlayContent.h"
#include "overlay/OverlayManager.h"
#include "support/AppTest.h"

using namespace OverlayTests;
namespace PeLayout = LCommon::PeLayout;

namespace {

// Path under which the tests install images on the simulated machine; Lookup, OpenFailure and the
// manager tests all read it.
const char16_t ImagePath[] = u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe";
const uint32_t X86 = 0, X64 = 9;

// Fixture over AppTest's simulated machine; Install writes a file into machine.files, and tests
// call it again on the same path to swap in a new image before reopening.
class OverlayReaderTest : public TestSupport::AppTest {
protected:
    void Install(const Bytes& file, const char16_t* path = ImagePath) { machine.files.MakeFile(path, file); }

    // The stream the installer's lookup finds in the installed image.
    Bytes Lookup(const std::u16string& name, uint32_t platform, uint32_t language)
    {
        // A new manager for each call, so every lookup reopens and parses the installed image and
        // no loaded content is shared between lookups.
        OverlayManager manager;
        manager.SetSource(ImagePath, platform, language);
        return ToBytes(manager.GetOverlay(name.c_str()));
    }

    Failure LookupFailure(const std::u16string& name, uint32_t platform, uint32_t language)
    {
        // The lambda captures by reference and runs inside FailureOf while the arguments are
        // alive; the bytes found are discarded because only the exception matters.
        return FailureOf([&] { Lookup(name, platform, language); });
    }

    Failure OpenFailure()
    {
        // Constructing the content is enough: opening parses the headers and the whole directory,
        // so format errors show up here without a lookup.
        return FailureOf([&] { OverlayContent content(ImagePath); });
    }
};

TEST_F(OverlayReaderTest, MinimalOverlayOfTheDescriptionIsReadForEveryRequest)
{
    // L = 8, n = 6: an overlay of 70 + 6 + 16 = 92 bytes with the stream at 24 and the directory
    // at 24 + 6 = 30.
    const Bytes stream{'d', 'r', 'i', 'v', 'e', 'r'};
    Install(WithOverlay(MinimalOverlay(u"tg5ohrxe", stream)));

    LPtrRef<OverlayContent> content(new OverlayContent(ImagePath));
    EXPECT_EQ(content->GetOverlayStart(), PlainPeOverlayStart);
    EXPECT_EQ(content->GetOverlaySize(), 70u + 6 + 16);
    EXPECT_EQ(content->GetHeaderSize(), 24u);
    EXPECT_EQ(content->GetDirectoryOffset(), 24u + 6);
    ASSERT_EQ(content->GetNames().Length(), 1u);
    const NameOverlay& name = *content->GetNames()[0];
    EXPECT_EQ(name.GetName(), LUnicodeString(u"tg5ohrxe"));
    ASSERT_EQ(name.GetPlatforms().Length(), 1u);
    ASSERT_EQ(name.GetPlatforms()[0]->GetLanguages().Length(), 1u);
    // A file offset: the overlay start plus the stream's overlay offset 24.
    EXPECT_EQ(name.GetPlatforms()[0]->GetLanguages()[0]->GetStreamPosition(), PlainPeOverlayStart + 24);

    // The single entry has wildcard platform and language, so every combination, including a
    // request for the wildcard code itself, yields the same stream.
    for (uint32_t platform : {X86, X64, 6u, Wildcard}) {
        for (uint32_t language : {0u, 1033u}) EXPECT_EQ(ToBytes(content->GetOverlay(u"tg5ohrxe", platform, language)), stream);
    }
}

TEST_F(OverlayReaderTest, RawAndZlibDirectoriesAndStreamsReadBack)
{
    // Each crafted entry with the bytes it must read back as: zlib and raw streams, an empty raw
    // stream, two names with several platforms and languages, and a name holding non-ASCII and
    // surrogate-pair characters.
    const std::vector<std::pair<CraftedEntry, Bytes>> entries{
        {ZlibEntry(u"tg5ohrxe", X64, 0, Compressible(20000, 1)), Compressible(20000, 1)},
        {RawEntry(u"tg5ohrxe", X86, 0, Compressible(3000, 2)), Compressible(3000, 2)},
        {RawEntry(u"tv8ohrxe", X64, 1031, {}), {}},
        {ZlibEntry(u"tv8ohrxe", X64, 0, Compressible(9000, 3)), Compressible(9000, 3)},
        {RawEntry(u"drv-\u00E9\u20AC\U0001D11E", Wildcard, Wildcard, {7}), {7}},
    };
    std::vector<CraftedEntry> crafted;
    for (const auto& entry : entries) crafted.push_back(entry.first);
    // The same entries with a raw and then a zlib directory, each pass installing a fresh file.
    for (bool zlibDirectory : {false, true}) {
        const Bytes overlay = CraftOverlay(crafted, zlibDirectory);
        // Trailing bytes (a certificate appended later) are no part of it.
        Install(WithOverlay(overlay, Bytes(300, 0x30)));
        LPtrRef<OverlayContent> content(new OverlayContent(ImagePath));
        // The reader's two directory sizes differ exactly when the directory was compressed.
        EXPECT_EQ(content->GetDirectoryUnpackedSize() != content->GetDirectoryPackedSize(), zlibDirectory);
        // The overlay size comes from the header, so the 300 trailing bytes are excluded.
        EXPECT_EQ(content->GetOverlaySize(), overlay.size());
        // Five entries collapse to three distinct names.
        EXPECT_EQ(content->GetNames().Length(), 3u);
        for (const auto& entry : entries) {
            const CraftedEntry& stored = entry.first;
            EXPECT_EQ(ToBytes(content->GetOverlay(stored.name.c_str(), stored.platform, stored.language)), entry.second)
                << TestSupport::Narrow(stored.name) << ", zlib directory " << zlibDirectory;
        }
    }
}

TEST_F(OverlayReaderTest, LookupTakesTheFirstMatchAndComparesNamesExactly)
{
    // A wildcard platform before x64 wins on x64, and its lack of a language
    // is final: the later x64 entries are never consulted.
    Install(WithOverlay(CraftOverlay({RawEntry(u"tg5ohrxe", Wildcard, 0, {1}), RawEntry(u"tg5ohrxe", X64, 0, {2}),
                                      RawEntry(u"tg5ohrxe", X64, 5, {3}), RawEntry(u"TG5OHRXE", X64, Wildcard, {4}),
                                      RawEntry(u"TG5OHRXE", X64, 5, {5})},
                                     false)));
    EXPECT_EQ(Lookup(u"tg5ohrxe", X64, 0), Bytes{1});
    // An x86 request also matches the wildcard platform.
    EXPECT_EQ(Lookup(u"tg5ohrxe", X86, 0), Bytes{1});
    EXPECT_EQ(LookupFailure(u"tg5ohrxe", X64, 5).message, "Overlay language not found");
    // Under TG5OHRXE the wildcard language comes before language 5, so it wins and yields 4.
    EXPECT_EQ(Lookup(u"TG5OHRXE", X64, 5), Bytes{4});
    // TG5OHRXE has only an x64 platform and no wildcard one.
    EXPECT_EQ(LookupFailure(u"TG5OHRXE", X86, 0).message, "Overlay platform not found");
    // Names compare unit by unit: a case change, a prefix, a longer name and the empty name all
    // fail.
    for (const char16_t* other : {u"Tg5ohrxe", u"tg5ohrx", u"tg5ohrxe0", u""})
        EXPECT_EQ(LookupFailure(other, X64, 0).message, "Overlay name not found") << TestSupport::Narrow(other);
}

TEST_F(OverlayReaderTest, DirectoryWithoutNamesLoadsAndFindsNothing)
{
    // No entries: the directory is just its 4-byte zero name count, and it still opens.
    Install(WithOverlay(CraftOverlay({}, false)));
    LPtrRef<OverlayContent> content(new OverlayContent(ImagePath));
    EXPECT_EQ(content->GetDirectoryUnpackedSize(), 4u);
    EXPECT_EQ(content->GetNames().Length(), 0u);
    const Failure failure = LookupFailure(u"tg5ohrxe", X64, 0);
    EXPECT_EQ(failure.type, "class OverlayManager::NotFound");
    EXPECT_EQ(failure.message, "Overlay name not found");
}

// Lookup failures raise NotFound in the level that found nothing; each level
// on the way out adds its trace entry to the same exception.
TEST_F(OverlayReaderTest, LookupFailuresCarryTheirLineAndTheTraceOfEveryLevel)
{
    // One zlib stream of 5000 bytes, reused under names whose declared unpacked sizes are wrong.
    const Bytes content = Compressible(5000, 4);
    Bytes packed = Compress(content);
    // tv8 declares 5001, one more than the stream inflates to, tc4 4999 and tb1 nearly 4 GiB; the
    // stored bytes are shorter than each, so all are zlib streams. tg5 is a valid raw entry that
    // lets requests reach the platform and language levels.
    Install(WithOverlay(CraftOverlay({RawEntry(u"tg5ohrxe", X64, 0, {1}),
                                      {u"tv8ohrxe", X64, 0, packed, 5001},
                                      {u"tc4ohrxe", X64, 0, packed, 4999},
                                      {u"tb1ohrxe", X64, 0, packed, 0xFFFFFFF0}},
                                     true)));
    struct Expected {
        std::u16string name;
        uint32_t platform, language;
        const char* type;
        const char* message;
        const char* raiser;
        int line;
        std::vector<int> trace;
    };
    // Per case: the request, the expected class and message, the raising function, the line it
    // reports, and the trace lines added on the way out, innermost first; each level deeper adds
    // one entry.
    const std::vector<Expected> cases{
        {u"tg6ohrxe", X64, 0, "class OverlayManager::NotFound", "Overlay name not found", "OverlayContent::GetOverlay(", 305, {307}},
        {u"tg5ohrxe", X86, 0, "class OverlayManager::NotFound", "Overlay platform not found", "NameOverlay::GetOverlay(", 323, {325, 307}},
        {u"tg5ohrxe", X64, 1, "class OverlayManager::NotFound", "Overlay language not found", "PlatformOverlay::GetOverlay(", 341, {343, 325, 307}},
        {u"tv8ohrxe", X64, 0, "class LUnicodeStringException", "Uncompression error", "LanguageOverlay::GetOverlay(", 371, {380, 343, 325, 307}},
        {u"tc4ohrxe", X64, 0, "class LUnicodeStringException", "Uncompression error", "LanguageOverlay::GetOverlay(", 371, {380, 343, 325, 307}},
        // More than deflate can expand to: refused without allocating it.
        {u"tb1ohrxe", X64, 0, "class LUnicodeStringException", "Uncompression error", "LanguageOverlay::GetOverlay(", 371, {380, 343, 325, 307}},
    };
    for (const Expected& expected : cases) {
        const Failure failure = LookupFailure(expected.name, expected.platform, expected.language);
        EXPECT_EQ(failure.type, expected.type) << expected.message;
        EXPECT_EQ(failure.message, expected.message);
        // Substring match, since each raiser string holds only the qualified name and an opening
        // parenthesis.
        EXPECT_NE(failure.signature.find(expected.raiser), std::string::npos) << failure.signature;
        EXPECT_EQ(failure.line, expected.line) << expected.message;
        std::vector<int> lines;
        for (const auto& entry : failure.trace) lines.push_back(entry.second);
        EXPECT_EQ(lines, expected.trace) << expected.message;
    }
    // The three levels name themselves, innermost first.
    const Failure language = LookupFailure(u"tg5ohrxe", X64, 1);
    ASSERT_EQ(language.trace.size(), 3u);
    EXPECT_NE(language.trace[0].first.find("PlatformOverlay::GetOverlay("), std::string::npos);
    EXPECT_NE(language.trace[1].first.find("NameOverlay::GetOverlay("), std::string::npos);
    EXPECT_NE(language.trace[2].first.find("OverlayContent::GetOverlay("), std::string::npos);
    // A corrupt zlib stream fails the same way as a wrong declared size.
    packed[packed.size() / 2] ^= 0xFF;
    Install(WithOverlay(CraftOverlay({{u"tg5ohrxe", X64, 0, packed, 5000}}, false)));
    EXPECT_EQ(LookupFailure(u"tg5ohrxe", X64, 0).line, 371);
}

// Every format error of opening, from a damaged copy of the minimal overlay
// (name "abc", stream "hello": directory of 52 bytes at overlay offset 29).
TEST_F(OverlayReaderTest, EveryFormatErrorIsReportedWithItsMessageLineAndTrace)
{
    // L = 3, n = 5: an 80-byte overlay with a 52-byte directory at overlay offset 29; d is that
    // directory's file offset and pe the PE header offset in this image.
    const Bytes good = WithOverlay(MinimalOverlay(u"abc", {'h', 'e', 'l', 'l', 'o'}));
    const size_t S = PlainPeOverlayStart, d = S + 29, pe = 0x80;
    // The section table follows the optional header: the PE header offset plus the optional
    // header's offset plus its size as read from the file header.
    const size_t sections = pe + PeLayout::OptionalHeaderOffset +
                            LCommon::Load16(good.data() + pe + PeLayout::FileHeaderOffset + PeLayout::FileSizeOfOptionalHeader);
    // Expected trace lines by depth: a failure in the constructor N levels down carries N entries,
    // innermost first.
    const std::vector<int> inContent{173}, inName{223, 173}, inPlatform{260, 223, 173},
        inLanguage{289, 260, 223, 173};
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        const char* message;
        int line; // 0: a refusal of this reader's own, at a line of its own
        const std::vector<int>& trace;
    };
    // Offsets follow the minimal layout: d+4 and d+8 are the name descriptor, d+12 the name
    // length, d+20 the platform count, d+28 the language table offset, d+32 the language count,
    // and d+40, d+44 and d+48 the stream offset, unpacked and packed size. The wrapping counts
    // overflow 32 bits: 0x20000000 descriptors of 8 bytes, or 0x10000000 of 16, make exactly 2^32.
    const std::vector<Damage> damages{
        {"no MZ", [](Bytes& f) { f[0] = 'N'; }, "Invalid DOS signature", 58, inContent},
        {"a single byte", [](Bytes& f) { f.resize(1); }, "Invalid DOS signature", 58, inContent},
        {"shorter than the DOS header", [](Bytes& f) { f.resize(0x3C); }, "Invalid pointer to PE header", 63, inContent},
        {"PE header inside the DOS header", [](Bytes& f) { Put32(f, 0x3C, 63); }, "Invalid pointer to PE header", 63, inContent},
        {"PE header 248 bytes before the end", [](Bytes& f) { Put32(f, 0x3C, static_cast<uint32_t>(f.size() - 248)); },
         "Invalid pointer to PE header", 63, inContent},
        {"PE header pointer that wraps in 32 bits", [](Bytes& f) { Put32(f, 0x3C, 0xFFFFFF10); },
         "Invalid pointer to PE header", 63, inContent},
        {"PE signature", [&](Bytes& f) { f[pe + 1] = 'X'; }, "Invalid PE signature", 68, inContent},
        {"optional header magic", [&](Bytes& f) { Put16(f, pe + 24, 0x107); }, "Invalid image type", 74, inContent},
        {"section table past the end", [&](Bytes& f) { Put16(f, pe + 6, 0xFFFF); }, "Invalid section table", 59, inContent},
        {"no section with virtual size", [&](Bytes& f) { Put32(f, sections + 8, 0); }, "No section with raw data", 73, inContent},
        {"raw data ending past 4 GiB", [&](Bytes& f) { Put32(f, sections + 20, 0xFFFFFF00); }, "File size is too small", 98, inContent},
        {"no overlay", [](Bytes& f) { f.resize(PlainPeOverlayStart); }, "File size is too small", 98, inContent},
        {"24 bytes of overlay", [](Bytes& f) { f.resize(PlainPeOverlayStart + 24); }, "Overlay size is too small", 107, inContent},
        {"overlay signature", [&](Bytes& f) { f[S + 3] = 'X'; }, "Signature does not match", 114, inContent},
        {"version", [&](Bytes& f) { Put32(f, S + 4, 3); }, "Version does not match", 118, inContent},
        {"directory inside the header", [&](Bytes& f) { Put32(f, S + 12, 20); }, "Header information is incorrect", 124, inContent},
        {"directory not ending the overlay", [&](Bytes& f) { Put32(f, S + 20, 53); }, "Header information is incorrect", 124, inContent},
        {"overlay past the file's end", [&](Bytes& f) { Put32(f, S + 8, 100); Put32(f, S + 12, 48); }, "Overlay size is incorrect", 131, inContent},
        {"directory unpacked below packed", [&](Bytes& f) { Put32(f, S + 16, 51); }, "Invalid decompressed size", 141, inContent},
        {"name count", [&](Bytes& f) { Put32(f, d, 7); }, "Not enough space for name descriptors", 166, inContent},
        {"name count that wraps in 32 bits", [&](Bytes& f) { Put32(f, d, 0x20000000); }, "Not enough space for name descriptors", 166, inContent},
        {"name record offset", [&](Bytes& f) { Put32(f, d + 4, 49); }, "Invalid offsets in name descriptor", 196, inName},
        {"name length", [&](Bytes& f) { Put16(f, d + 12, 0xFFFF); }, "Invalid name size", 202, inName},
        {"platform table offset", [&](Bytes& f) { Put32(f, d + 8, 49); }, "Invalid platforms offset", 211, inName},
        {"platform count", [&](Bytes& f) { Put32(f, d + 20, 4); }, "Not enough space for platform descriptors", 216, inName},
        {"platform count that wraps in 32 bits", [&](Bytes& f) { Put32(f, d + 20, 0x20000000); },
         "Not enough space for platform descriptors", 216, inName},
        {"language table offset", [&](Bytes& f) { Put32(f, d + 28, 0xFFFFFFF0); }, "Invalid languages offset", 248, inPlatform},
        {"language count", [&](Bytes& f) { Put32(f, d + 32, 2); }, "Not enough space for languages descriptors", 253, inPlatform},
        {"language count that wraps in 32 bits", [&](Bytes& f) { Put32(f, d + 32, 0x10000000); },
         "Not enough space for languages descriptors", 253, inPlatform},
        {"stream inside the header", [&](Bytes& f) { Put32(f, d + 40, 20); }, "Invalid stream offset", 279, inLanguage},
        {"stream after the directory start", [&](Bytes& f) { Put32(f, d + 40, 30); }, "Invalid stream offset", 279, inLanguage},
        {"stream reaching into the directory", [&](Bytes& f) { Put32(f, d + 44, 6); Put32(f, d + 48, 6); }, "Invalid stream offset", 279, inLanguage},
        {"stream size that wraps in 32 bits", [&](Bytes& f) { Put32(f, d + 44, 0xFFFFFFF0); Put32(f, d + 48, 0xFFFFFFF0); },
         "Invalid stream offset", 279, inLanguage},
        {"stream unpacked below packed", [&](Bytes& f) { Put32(f, d + 44, 4); }, "Invalid decompressed size", 283, inLanguage},
    };
    // Indexed by trace length minus one: the constructor expected to raise at each depth.
    const char* raisers[] = {"OverlayContent::OverlayContent(", "NameOverlay::NameOverlay(", "PlatformOverlay::PlatformOverlay(",
                             "LanguageOverlay::LanguageOverlay("};
    // overlay-pack refuses a file whose headers the installer refuses, with
    // the installer's message, and reads every other one.
    const std::set<std::string> headerFaults{"Invalid DOS signature", "Invalid pointer to PE header",
                                             "Invalid PE signature", "Invalid image type", "Invalid section table"};
    // Each damage starts from a fresh copy of the good file, installed over the previous one.
    for (const Damage& damage : damages) {
        Bytes damaged = good;
        damage.apply(damaged);
        Install(damaged);
        const Failure failure = OpenFailure();
        EXPECT_EQ(failure.message, damage.message) << damage.what;
        if (damage.line != 0) {
            EXPECT_EQ(failure.line, damage.line) << damage.what;
        }
        // The depth of the expected trace picks which constructor must appear in the raiser's
        // signature.
        EXPECT_NE(failure.signature.find(raisers[damage.trace.size() - 1]), std::string::npos) << damage.what;
        std::vector<int> lines;
        for (const auto& entry : failure.trace) lines.push_back(entry.second);
        EXPECT_EQ(lines, damage.trace) << damage.what;
        // The trace entry of a constructor names that constructor.
        if (!failure.trace.empty()) {
            // The first trace entry is added by the raising constructor itself, so it carries the
            // same signature.
            EXPECT_EQ(failure.trace.front().first, failure.signature) << damage.what;
        }
        std::string packMessage;
        try {
            // Only the PE header faults are expected to make PeFileLayout throw, with the
            // installer's message; for every other damage packMessage must stay empty.
            OverlayPack::PeFileLayout(damaged.data(), damaged.size());
        } catch (const OverlayPack::OverlayFormatError& error) {
            packMessage = error.what();
        }
        EXPECT_EQ(packMessage, headerFaults.count(damage.message) ? damage.message : "") << damage.what;
    }
    Install(good);
    // The undamaged file opens cleanly, so each failure above comes from its damage alone.
    EXPECT_FALSE(OpenFailure().raised);
}

TEST_F(OverlayReaderTest, ZlibDirectoryMustInflateToExactlyItsDeclaredSize)
{
    std::vector<CraftedEntry> entries;
    // 26 distinct names, each one letter repeated 8 times, with one raw byte each.
    for (char16_t c = u'a'; c <= u'z'; ++c) entries.push_back(RawEntry(std::u16string(8, c), X64, 0, {1}));
    const Bytes overlay = CraftOverlay(entries, true);
    // The declared unpacked directory size, at header offset 16.
    const uint32_t unpacked = LCommon::Load32(overlay.data() + 16);
    // One too few, one too many and nearly 4 GiB are each rejected with the same message and line.
    for (uint32_t declared : {unpacked - 1, unpacked + 1, 0xFFFFFFF0u}) {
        Bytes damaged = overlay;
        Put32(damaged, 16, declared);
        Install(WithOverlay(damaged));
        const Failure failure = OpenFailure();
        EXPECT_EQ(failure.message, "Uncompression error");
        EXPECT_EQ(failure.line, 152);
        // The only trace entry is the content constructor's, and it names the raiser itself.
        EXPECT_EQ(failure.trace, (std::vector<std::pair<std::string, int>>{{failure.signature, 173}}));
    }
}

TEST_F(OverlayReaderTest, FileErrorsPassThroughTheOpeningTrace)
{
    // Nothing is installed yet, so opening fails while mapping the file, and the constructor adds
    // its trace entry.
    const Failure missing = OpenFailure();
    EXPECT_EQ(missing.type, "class LFileMapping::Exception");
    EXPECT_EQ(missing.line, 32);
    ASSERT_EQ(missing.trace.size(), 1u);
    EXPECT_NE(missing.trace[0].first.find("OverlayContent::OverlayContent("), std::string::npos);
    EXPECT_EQ(missing.trace[0].second, 173);

    // An empty file fails at a different point of the mapping, and no handle stays open
    // afterwards.
    Install({});
    EXPECT_EQ(OpenFailure().line, 49);
    EXPECT_EQ(machine.handles.Count(), 0u);
}

TEST_F(OverlayReaderTest, ManagerLoadsOnFirstUseRetriesAfterAFailureAndDropsContentWhenRebound)
{
    OverlayManager manager;
    manager.SetSource(ImagePath, X64, 0);
    // Binding reads nothing: the file does not exist yet.
    EXPECT_EQ(FailureOf([&] { manager.GetOverlay(u"tg5ohrxe"); }).line, 32);

    Bytes damaged = WithOverlay(MinimalOverlay(u"tg5ohrxe", {1, 2, 3}));
    // Byte 4 of the overlay is the low byte of the version, so 3 makes the version wrong.
    damaged[PlainPeOverlayStart + 4] = 3;
    Install(damaged);
    EXPECT_EQ(FailureOf([&] { manager.GetOverlay(u"tg5ohrxe"); }).message, "Version does not match");
    EXPECT_EQ(machine.handles.Count(), 0u) << "a failed load keeps nothing open";

    Install(WithOverlay(MinimalOverlay(u"tg5ohrxe", {1, 2, 3})));
    // Once a valid image is installed, the same manager loads it on this call.
    EXPECT_EQ(ToBytes(manager.GetOverlay(u"tg5ohrxe")), (Bytes{1, 2, 3}));
    EXPECT_EQ(machine.handles.Count(), 2u) << "the file and its mapping stay open while loaded";
    // With content loaded, an unknown name still raises the lookup's NotFound message.
    EXPECT_EQ(FailureOf([&] { manager.GetOverlay(u"tv8ohrxe"); }).message, "Overlay name not found");

    // Binding again drops the loaded content at once.
    const char16_t other[] = u"C:\\other.exe";
    Install(WithOverlay(CraftOverlay({RawEntry(u"tg5ohrxe", X86, 0, {6}), RawEntry(u"tg5ohrxe", X64, 3, {7})}, true)), other);
    // Rebinding closes the file and mapping before any lookup, as the handle count of zero shows.
    manager.SetSource(other, X64, 3);
    EXPECT_EQ(machine.handles.Count(), 0u);
    // The next lookup loads the other file and finds the x64 entry for language 3.
    EXPECT_EQ(ToBytes(manager.GetOverlay(u"tg5ohrxe")), Bytes{7});
    // Rebinding to the same file with other codes reloads it and yields the x86 entry.
    manager.SetSource(other, X86, 0);
    EXPECT_EQ(ToBytes(manager.GetOverlay(u"tg5ohrxe")), Bytes{6});
}

// Entries of several platforms and languages written by the overlay-pack
// build step come back through the installer's reader.
TEST_F(OverlayReaderTest, OverlaysOfTheWriterReadBack)
{
    using namespace OverlayPack;
    // Mixes zlib and raw streams, two platforms under one name, a non-zero language, and a fully
    // wildcard entry.
    const std::vector<OverlayWriter::Entry> entries{
        {u"tg5ohrxe", PlatformX64, 0, Compressible(40000, 1), Storage::Zlib},
        {u"tg5ohrxe", PlatformX86, 0, Compressible(30000, 2), Storage::Zlib},
        {u"tg5ohrxe", PlatformX64, 1031, Compressible(100, 3), Storage::Raw},
        {u"tv8ohrxe", PlatformX64, 0, Compressible(5000, 4), Storage::Raw},
        {u"tc4ohrxe", PlatformX64, 7, Compressible(700, 5), Storage::Zlib},
        {u"tc4ohrxe", WildcardCode, WildcardCode, Compressible(800, 6), Storage::Zlib},
    };
    // A new writer per directory storage, so each pass builds an overlay from scratch.
    for (Storage directory : {Storage::Raw, Storage::Zlib}) {
        OverlayWriter writer;
        writer.SetDirectoryStorage(directory);
        for (const OverlayWriter::Entry& entry : entries) writer.Add(entry);
        Install(WithOverlay(writer.Build(PlainPeOverlayStart)));
        for (const OverlayWriter::Entry& entry : entries)
            EXPECT_EQ(Lookup(entry.name, entry.platform, entry.language), entry.content) << TestSupport::Narrow(entry.name);
        // tc4ohrxe has only x64 (language 7) and the wildcard platform; an x86 request falls
        // through to the wildcard entry, entries[5].
        EXPECT_EQ(Lookup(u"tc4ohrxe", PlatformX86, 0), entries[5].content);
    }
}

// `overlay-pack list` shows what the installer's reader reads, and its
// messages, including for layouts the writer never produces.
TEST(OverlayPackListTest, ShowsAndRefusesWhatTheInstallersReaderDoes)
{
    ScratchDirectory scratch;
    // Overlay with a zlib directory followed by 3 trailing zero bytes.
    const std::string listed = scratch.Write(
        "listed.exe", WithOverlay(CraftOverlay({RawEntry(u"tg5ohrxe", Wildcard, 0, {1}), RawEntry(u"tg5ohrxe", X64, 0, {2})}, true),
                                  {0, 0, 0}));
    const CommandResult listing = RunCommand({QM_OVERLAY_PACK, "list", listed});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // Each stream is one byte, so the second entry's stream starts at 25, right after the first at
    // 24.
    EXPECT_NE(listing.out.find("tg5ohrxe  any       0         24      1       1         raw\n"
                               "tg5ohrxe  x64       0         25      1       1         raw\n"),
              std::string::npos) << listing.out;
    // The trailing bytes are counted and reported as outside the overlay.
    EXPECT_NE(listing.out.find("3 bytes after the overlay (ignored)"), std::string::npos) << listing.out;

    Bytes wrapped = WithOverlay(MinimalOverlay(u"abc", {'h', 'e', 'l', 'l', 'o'}));
    // Sets the platform count of the minimal overlay to 0x20000000, whose 8-byte descriptors total
    // exactly 2^32.
    Put32(wrapped, PlainPeOverlayStart + 29 + 20, 0x20000000);
    // Each refused file with the message list must print: the wrapped count, a 4-byte file too
    // short to hold the PE header pointer, and an empty file.
    const std::vector<std::pair<Bytes, std::string>> refused{
        {wrapped, "Not enough space for platform descriptors"},
        {{'M', 'Z', 0, 0}, "Invalid pointer to PE header"},
        {{}, "the file is empty"},
    };
    for (const auto& refusal : refused) {
        const std::string path = scratch.Write("refused.exe", refusal.first);
        const CommandResult result = RunCommand({QM_OVERLAY_PACK, "list", path});
        EXPECT_EQ(result.exitCode, 1);
        // The error goes to stderr as the tool name, the path and the message, with exit code 1.
        EXPECT_EQ(result.err, "overlay-pack: " + path + ": " + refusal.second + "\n");
    }
}

} // namespace
