// The overlay writer, read back by the installer's reader: round trips, the
// byte layout of a minimal overlay, first-match order and refusals.
#include "HostFileOverlay.h"
#include "OverlayPackError.h"
#include "OverlayReaderSupport.h"
#include "OverlayWriter.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace OverlayPack;
using OverlayTests::StoredEntry;
using OverlayTests::StreamOffset;
using OverlayTests::Text;
using TestSupport::PeBuilder;

namespace {

std::vector<uint8_t> Compressible(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 7 + seed) % 13);
    return bytes;
}

std::vector<uint8_t> Incompressible(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525 + 1013904223;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

PeBuilder::Image PlainPe()
{
    PeBuilder builder;
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(0x100, 0xC3)});
    return builder.Build();
}

// A PE file carrying the overlay, then any trailing bytes.
std::vector<uint8_t> WithOverlay(const std::vector<uint8_t>& overlay, const std::vector<uint8_t>& trailing = {})
{
    std::vector<uint8_t> file = PlainPe().bytes;
    file.insert(file.end(), overlay.begin(), overlay.end());
    file.insert(file.end(), trailing.begin(), trailing.end());
    return file;
}

// The message of the error of the given type that the action throws.
template <class Error>
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

const auto PackErrorOf = ErrorOf<OverlayPackError>;

} // namespace

class OverlayRoundTripTest : public ::testing::TestWithParam<Storage> {};

TEST_P(OverlayRoundTripTest, EveryEntryReadsBackInTheOrderGiven)
{
    struct Given {
        std::u16string name;
        uint32_t platform, language;
        std::vector<uint8_t> content;
        Storage storage;
        bool expectCompressed;
    };
    const std::vector<Given> given{
        {u"tg5ohrxe", PlatformX64, 0, Compressible(20000, 1), Storage::Zlib, true},
        {u"tv8ohrxe", PlatformX64, WildcardCode, Compressible(3000, 2), Storage::Raw, false},
        {u"tg5ohrxe", PlatformX86, 0, Compressible(9000, 3), Storage::Zlib, true},
        {u"tg5ohrxe", PlatformX64, 1031, Incompressible(500, 4), Storage::Raw, false},
        {u"drv-\u00E9\u20AC\U0001D11E", 0xFFFF, 7, Compressible(1, 5), Storage::Raw, false},
        {u"tc4ohrxe", WildcardCode, WildcardCode, Compressible(64, 6), Storage::Zlib, true},
    };
    OverlayWriter writer;
    writer.SetDirectoryStorage(GetParam());
    for (const Given& entry : given) writer.Add({entry.name, entry.platform, entry.language, entry.content, entry.storage});
    const uint64_t start = PlainPe().sectionsEnd;
    const HostFileOverlay overlay(WithOverlay(writer.Build(start)));
    const OverlayContent& content = overlay.Content();

    EXPECT_EQ(content.GetOverlayStart(), start);
    EXPECT_EQ(content.GetDirectoryUnpackedSize() != content.GetDirectoryPackedSize(), GetParam() == Storage::Zlib);
    EXPECT_EQ(overlay.TrailingSize(), 0u);
    // Names in order of first appearance, platforms likewise, languages as given.
    const OverlayContent::NameArray& names = content.GetNames();
    ASSERT_EQ(names.Length(), 4u);
    EXPECT_EQ(Text(names[0]->GetName()), u"tg5ohrxe");
    EXPECT_EQ(Text(names[1]->GetName()), u"tv8ohrxe");
    EXPECT_EQ(Text(names[2]->GetName()), given[4].name);
    EXPECT_EQ(Text(names[3]->GetName()), u"tc4ohrxe");
    const NameOverlay::PlatformArray& platforms = names[0]->GetPlatforms();
    ASSERT_EQ(platforms.Length(), 2u);
    EXPECT_EQ(platforms[0]->GetPlatform(), PlatformX64);
    ASSERT_EQ(platforms[0]->GetLanguages().Length(), 2u);
    EXPECT_EQ(platforms[0]->GetLanguages()[0]->GetLanguage(), 0u);
    EXPECT_EQ(platforms[0]->GetLanguages()[1]->GetLanguage(), 1031u);
    EXPECT_EQ(platforms[1]->GetPlatform(), PlatformX86);

    for (const Given& entry : given) {
        const LanguageOverlay& stored = StoredEntry(content, entry.name, entry.platform, entry.language);
        EXPECT_EQ(stored.GetUnpackedSize(), entry.content.size());
        EXPECT_EQ(stored.GetUnpackedSize() != stored.GetPackedSize(), entry.expectCompressed);
        EXPECT_EQ(overlay.Read(entry.name, entry.platform, entry.language), entry.content);
    }
    // Streams lie in the order the entries were given, from offset 24 on.
    EXPECT_EQ(StreamOffset(content, StoredEntry(content, u"tg5ohrxe", PlatformX64, 0)), 24u);
    EXPECT_LT(StreamOffset(content, StoredEntry(content, u"tv8ohrxe", PlatformX64, WildcardCode)),
              StreamOffset(content, StoredEntry(content, u"tg5ohrxe", PlatformX86, 0)));
}

INSTANTIATE_TEST_SUITE_P(DirectoryStorage, OverlayRoundTripTest, ::testing::Values(Storage::Raw, Storage::Zlib));

TEST(OverlayFormatTest, MinimalOverlayIsByteForByteItsDescription)
{
    const std::u16string name = u"abc";
    const std::vector<uint8_t> stream{'h', 'e', 'l', 'l', 'o'};
    const std::vector<uint8_t> expected = OverlayTests::MinimalOverlay(name, stream);

    OverlayWriter writer;
    writer.SetDirectoryStorage(Storage::Raw);
    writer.Add({name, WildcardCode, WildcardCode, stream, Storage::Raw});
    EXPECT_EQ(writer.Build(0x400), expected);

    const HostFileOverlay overlay(WithOverlay(expected));
    for (uint32_t platform : {PlatformX86, PlatformX64, 0xFFFFu}) {
        for (uint32_t language : {0u, 1033u}) EXPECT_EQ(overlay.Read(name, platform, language), stream);
    }
}

TEST(OverlayFormatTest, BytesAfterTheOverlayAreIgnored)
{
    OverlayWriter writer;
    writer.Add({u"tg5ohrxe", PlatformX64, 0, Compressible(4000, 9), Storage::Zlib});
    PeBuilder builder;
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(0x100, 0xC3)});
    builder.SetOverlay(writer.Build(builder.Build().sectionsEnd)).SetCertificate(std::vector<uint8_t>(300, 0x30));
    const PeBuilder::Image signedImage = builder.Build();

    const HostFileOverlay overlay(signedImage.bytes);
    EXPECT_EQ(overlay.TrailingSize(), signedImage.bytes.size() - signedImage.overlayOffset - overlay.Content().GetOverlaySize());
    EXPECT_GT(overlay.TrailingSize(), 300u);
    EXPECT_EQ(overlay.Read(u"tg5ohrxe", PlatformX64, 0), Compressible(4000, 9));
}

TEST(OverlayFormatTest, LookupTakesTheFirstMatchAtEachLevel)
{
    OverlayWriter writer;
    writer.Add({u"tg5ohrxe", PlatformX64, 0, {1}, Storage::Raw});
    writer.Add({u"tg5ohrxe", WildcardCode, 0, {2}, Storage::Raw});
    writer.Add({u"tg5ohrxe", PlatformX64, WildcardCode, {3}, Storage::Raw});
    const HostFileOverlay overlay(WithOverlay(writer.Build(0x400)));

    EXPECT_EQ(overlay.Read(u"tg5ohrxe", PlatformX64, 0), std::vector<uint8_t>{1});
    EXPECT_EQ(overlay.Read(u"tg5ohrxe", PlatformX64, 5), std::vector<uint8_t>{3});
    EXPECT_EQ(overlay.Read(u"tg5ohrxe", PlatformX86, 0), std::vector<uint8_t>{2});
    // The wildcard platform is taken for x86 even though it lacks language 5.
    EXPECT_EQ(OverlayTests::FailureOf([&] { overlay.Read(u"tg5ohrxe", PlatformX86, 5); }).message, "Overlay language not found");
    EXPECT_EQ(OverlayTests::FailureOf([&] { overlay.Read(u"TG5OHRXE", PlatformX64, 0); }).message, "Overlay name not found");
}

TEST(OverlayFormatTest, ZlibThatDoesNotShrinkIsStoredRawWithANote)
{
    // Equal packed and unpacked sizes would read as raw, and a larger packed
    // size is refused by the reader: such entries must be stored raw.
    OverlayWriter writer;
    writer.Add({u"random", PlatformX64, 0, Incompressible(2000, 7), Storage::Zlib});
    writer.Add({u"empty", PlatformX64, 0, {}, Storage::Zlib});
    writer.Add({u"text", PlatformX64, 0, Compressible(2000, 7), Storage::Zlib});
    const HostFileOverlay overlay(WithOverlay(writer.Build(0x400)));
    const OverlayContent& content = overlay.Content();

    EXPECT_EQ(StoredEntry(content, u"random", PlatformX64, 0).GetPackedSize(), 2000u);
    EXPECT_EQ(overlay.Read(u"random", PlatformX64, 0), Incompressible(2000, 7));
    EXPECT_EQ(StoredEntry(content, u"empty", PlatformX64, 0).GetPackedSize(), 0u);
    EXPECT_LT(StoredEntry(content, u"text", PlatformX64, 0).GetPackedSize(), 2000u);
    ASSERT_EQ(writer.Notes().size(), 2u);
    EXPECT_NE(writer.Notes()[0].find("entry 1 (name=random, platform=x64, language=0)"), std::string::npos);
    EXPECT_NE(writer.Notes()[0].find("stored raw"), std::string::npos);
}

TEST(OverlayFormatTest, RefusesEntriesTheLookupCouldNeverReach)
{
    const auto refusal = [](std::vector<OverlayWriter::Entry> entries) {
        OverlayWriter writer;
        return PackErrorOf([&] {
            for (OverlayWriter::Entry& entry : entries) writer.Add(std::move(entry));
        });
    };
    EXPECT_EQ(refusal({{u"a", PlatformX64, 0, {1}, Storage::Raw}, {u"a", PlatformX64, 0, {2}, Storage::Zlib}}),
              "entry 2 (name=a, platform=x64, language=0) repeats entry 1 (name=a, platform=x64, language=0): same "
              "name, platform and language");
    EXPECT_NE(refusal({{u"a", WildcardCode, 0, {1}, Storage::Raw}, {u"a", PlatformX86, 0, {2}, Storage::Raw}})
                  .find("entry 2 (name=a, platform=x86, language=0) could never be found: entry 1 (name=a, "
                        "platform=any, language=0) matches every platform"),
              std::string::npos);
    EXPECT_NE(refusal({{u"a", PlatformX64, WildcardCode, {1}, Storage::Raw}, {u"b", PlatformX64, 0, {2}, Storage::Raw},
                       {u"a", PlatformX64, 1033, {3}, Storage::Raw}})
                  .find("entry 3 (name=a, platform=x64, language=1033) could never be found: entry 1"),
              std::string::npos);
    // Specific before wildcard is the intended arrangement; names differing in case are different names.
    EXPECT_EQ(refusal({{u"a", PlatformX64, 0, {1}, Storage::Raw}, {u"a", WildcardCode, WildcardCode, {2}, Storage::Raw},
                       {u"a", PlatformX64, 1, {3}, Storage::Raw}, {u"A", PlatformX64, 0, {4}, Storage::Raw}}),
              "(no error)");
}

TEST(OverlayFormatTest, RefusesNamesLongerThanTheLengthField)
{
    OverlayWriter writer;
    writer.Add({std::u16string(0xFFFF, u'n'), PlatformX64, 0, {1}, Storage::Raw});
    const std::string refusal = PackErrorOf([&] { writer.Add({std::u16string(0x10000, u'n'), PlatformX64, 0, {1}, Storage::Raw}); });
    EXPECT_NE(refusal.find("the name is 65536 UTF-16 code units long; an overlay name holds at most 65535"), std::string::npos);
    const HostFileOverlay overlay(WithOverlay(writer.Build(0x400)));
    ASSERT_EQ(overlay.Content().GetNames().Length(), 1u);
    EXPECT_EQ(overlay.Content().GetNames()[0]->GetName().Length(), 0xFFFFu);
}

TEST(OverlayFormatTest, RefusesAnOverlayThatWouldEndPastThirtyTwoBits)
{
    OverlayWriter writer;
    writer.SetDirectoryStorage(Storage::Raw);
    writer.Add({u"abc", WildcardCode, WildcardCode, {1, 2, 3, 4, 5}, Storage::Raw});
    const uint64_t size = 70 + 5 + 6;
    EXPECT_EQ(writer.Build(0xFFFFFFFF - size).size(), size);
    EXPECT_NE(PackErrorOf([&] { writer.Build(0xFFFFFFFF - size + 1); }).find("32-bit file offsets"), std::string::npos);
}
