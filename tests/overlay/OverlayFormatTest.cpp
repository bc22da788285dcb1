// The overlay writer and the tool's parser: round trips, the byte layout of a
// minimal overlay, first-match order, refusals, and damaged overlays.
#include "OverlayParser.h"
#include "OverlayPackError.h"
#include "OverlayWriter.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace OverlayPack;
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

const auto FormatErrorOf = ErrorOf<OverlayFormatError>;
const auto PackErrorOf = ErrorOf<OverlayPackError>;

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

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
    const OverlayParser parser(WithOverlay(writer.Build(start)));

    EXPECT_EQ(parser.OverlayStart(), start);
    EXPECT_EQ(parser.DirectoryUnpackedSize() != parser.DirectoryPackedSize(), GetParam() == Storage::Zlib);
    EXPECT_EQ(parser.TrailingSize(), 0u);
    // Names in order of first appearance, platforms likewise, languages as given.
    const std::vector<NameRecord>& names = parser.Names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].name, u"tg5ohrxe");
    EXPECT_EQ(names[1].name, u"tv8ohrxe");
    EXPECT_EQ(names[2].name, given[4].name);
    EXPECT_EQ(names[3].name, u"tc4ohrxe");
    ASSERT_EQ(names[0].platforms.size(), 2u);
    EXPECT_EQ(names[0].platforms[0].platform, PlatformX64);
    ASSERT_EQ(names[0].platforms[0].languages.size(), 2u);
    EXPECT_EQ(names[0].platforms[0].languages[0].language, 0u);
    EXPECT_EQ(names[0].platforms[0].languages[1].language, 1031u);
    EXPECT_EQ(names[0].platforms[1].platform, PlatformX86);

    for (const Given& entry : given) {
        const LanguageRecord& record = parser.Find(entry.name, entry.platform, entry.language);
        EXPECT_EQ(record.unpackedSize, entry.content.size());
        EXPECT_EQ(record.IsCompressed(), entry.expectCompressed);
        EXPECT_EQ(parser.ReadStream(record), entry.content);
    }
    // Streams lie in the order the entries were given, from offset 24 on.
    EXPECT_EQ(parser.Find(u"tg5ohrxe", PlatformX64, 0).streamOffset, 24u);
    EXPECT_LT(parser.Find(u"tv8ohrxe", PlatformX64, 0).streamOffset, parser.Find(u"tg5ohrxe", PlatformX86, 0).streamOffset);
}

INSTANTIATE_TEST_SUITE_P(DirectoryStorage, OverlayRoundTripTest, ::testing::Values(Storage::Raw, Storage::Zlib));

TEST(OverlayFormatTest, MinimalOverlayIsByteForByteItsDescription)
{
    // One name of L code units, wildcard platform and language, one raw
    // stream of n bytes, raw directory of 46 + 2L bytes at 24 + n.
    const std::u16string name = u"abc";
    const std::vector<uint8_t> stream{'h', 'e', 'l', 'l', 'o'};
    const uint32_t L = 3, n = 5;
    std::vector<uint8_t> expected(70 + n + 2 * L, 0);
    Put32(expected, 0, 0x204C564F);
    Put32(expected, 4, 2);
    Put32(expected, 8, 70 + n + 2 * L);
    Put32(expected, 12, 24 + n);
    Put32(expected, 16, 46 + 2 * L);
    Put32(expected, 20, 46 + 2 * L);
    std::copy(stream.begin(), stream.end(), expected.begin() + 24);
    const size_t d = 24 + n;
    Put32(expected, d + 0, 1);
    Put32(expected, d + 4, 12);
    Put32(expected, d + 8, 14 + 2 * L);
    expected[d + 12] = static_cast<uint8_t>(L);
    for (uint32_t i = 0; i < L; ++i) expected[d + 14 + 2 * i] = static_cast<uint8_t>(name[i]);
    Put32(expected, d + 14 + 2 * L, 1);
    Put32(expected, d + 18 + 2 * L, 0x7FFFFFFF);
    Put32(expected, d + 22 + 2 * L, 26 + 2 * L);
    Put32(expected, d + 26 + 2 * L, 1);
    Put32(expected, d + 30 + 2 * L, 0x7FFFFFFF);
    Put32(expected, d + 34 + 2 * L, 24);
    Put32(expected, d + 38 + 2 * L, n);
    Put32(expected, d + 42 + 2 * L, n);

    OverlayWriter writer;
    writer.SetDirectoryStorage(Storage::Raw);
    writer.Add({name, WildcardCode, WildcardCode, stream, Storage::Raw});
    EXPECT_EQ(writer.Build(0x400), expected);

    const OverlayParser parser(WithOverlay(expected));
    for (uint32_t platform : {PlatformX86, PlatformX64, 0xFFFFu}) {
        for (uint32_t language : {0u, 1033u}) EXPECT_EQ(parser.ReadStream(parser.Find(name, platform, language)), stream);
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

    const OverlayParser parser(signedImage.bytes);
    EXPECT_EQ(parser.TrailingSize(), signedImage.bytes.size() - signedImage.overlayOffset - parser.TotalSize());
    EXPECT_GT(parser.TrailingSize(), 300u);
    EXPECT_EQ(parser.ReadStream(parser.Find(u"tg5ohrxe", PlatformX64, 0)), Compressible(4000, 9));
}

TEST(OverlayFormatTest, LookupTakesTheFirstMatchAtEachLevel)
{
    OverlayWriter writer;
    writer.Add({u"tg5ohrxe", PlatformX64, 0, {1}, Storage::Raw});
    writer.Add({u"tg5ohrxe", WildcardCode, 0, {2}, Storage::Raw});
    writer.Add({u"tg5ohrxe", PlatformX64, WildcardCode, {3}, Storage::Raw});
    const OverlayParser parser(WithOverlay(writer.Build(0x400)));

    EXPECT_EQ(parser.ReadStream(parser.Find(u"tg5ohrxe", PlatformX64, 0)), std::vector<uint8_t>{1});
    EXPECT_EQ(parser.ReadStream(parser.Find(u"tg5ohrxe", PlatformX64, 5)), std::vector<uint8_t>{3});
    EXPECT_EQ(parser.ReadStream(parser.Find(u"tg5ohrxe", PlatformX86, 0)), std::vector<uint8_t>{2});
    // The wildcard platform is taken for x86 even though it lacks language 5.
    EXPECT_EQ(FormatErrorOf([&] { parser.Find(u"tg5ohrxe", PlatformX86, 5); }), "Overlay language not found");
    EXPECT_EQ(FormatErrorOf([&] { parser.Find(u"TG5OHRXE", PlatformX64, 0); }), "Overlay name not found");
}

TEST(OverlayFormatTest, ZlibThatDoesNotShrinkIsStoredRawWithANote)
{
    // Equal packed and unpacked sizes would read as raw, and a larger packed
    // size is refused by the reader: such entries must be stored raw.
    OverlayWriter writer;
    writer.Add({u"random", PlatformX64, 0, Incompressible(2000, 7), Storage::Zlib});
    writer.Add({u"empty", PlatformX64, 0, {}, Storage::Zlib});
    writer.Add({u"text", PlatformX64, 0, Compressible(2000, 7), Storage::Zlib});
    const OverlayParser parser(WithOverlay(writer.Build(0x400)));

    const LanguageRecord& random = parser.Find(u"random", PlatformX64, 0);
    EXPECT_FALSE(random.IsCompressed());
    EXPECT_EQ(parser.ReadStream(random), Incompressible(2000, 7));
    EXPECT_EQ(parser.Find(u"empty", PlatformX64, 0).packedSize, 0u);
    EXPECT_TRUE(parser.Find(u"text", PlatformX64, 0).IsCompressed());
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
    const OverlayParser parser(WithOverlay(writer.Build(0x400)));
    EXPECT_EQ(parser.Names().at(0).name.size(), 0xFFFFu);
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

TEST(OverlayFormatTest, DamagedOverlaysAreReportedWithTheReadersMessages)
{
    OverlayWriter writer;
    writer.SetDirectoryStorage(Storage::Raw);
    writer.Add({u"abc", WildcardCode, WildcardCode, Compressible(500, 1), Storage::Zlib});
    const std::vector<uint8_t> overlay = writer.Build(0x400);
    const OverlayParser good(WithOverlay(overlay));
    const uint32_t directory = good.DirectoryOffset();
    const uint32_t packed = good.Find(u"abc", 0, 0).packedSize;

    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* message;
    };
    const std::vector<Damage> damages{
        {"signature", [](auto& o) { o[3] = 'X'; }, "Signature does not match"},
        {"version", [](auto& o) { Put32(o, 4, 3); }, "Version does not match"},
        {"directory before the streams", [](auto& o) { Put32(o, 12, 20); }, "Header information is incorrect"},
        {"total beyond the file", [&](auto& o) { Put32(o, 8, static_cast<uint32_t>(o.size() + 1)); Put32(o, 12, directory + 1); },
         "Overlay size is incorrect"},
        {"directory unpacked below packed", [](auto& o) { Put32(o, 16, 10); }, "Invalid decompressed size"},
        {"name count that wraps in 32 bits", [&](auto& o) { Put32(o, directory, 0x20000000); },
         "Not enough space for name descriptors"},
        {"name record outside", [&](auto& o) { Put32(o, directory + 4, 1000); }, "Invalid offsets in name descriptor"},
        {"name length past the end", [&](auto& o) { o[directory + 12] = 0xFF; }, "Invalid name size"},
        {"platform count that wraps in 32 bits", [&](auto& o) { Put32(o, directory + 20, 0x20000000); },
         "Not enough space for platform descriptors"},
        {"language table outside", [&](auto& o) { Put32(o, directory + 28, 0xFFFFFFF0); }, "Invalid languages offset"},
        {"stream reaching into the directory", [&](auto& o) { Put32(o, directory + 40, 25); }, "Invalid stream offset"},
        {"stream offset inside the header", [&](auto& o) { Put32(o, directory + 40, 20); }, "Invalid stream offset"},
        {"unpacked below packed", [&](auto& o) { Put32(o, directory + 44, packed - 1); }, "Invalid decompressed size"},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> damaged = overlay;
        damage.apply(damaged);
        EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(WithOverlay(damaged)); }), damage.message) << damage.what;
    }

    // Inflation failures show only when the stream is read.
    std::vector<uint8_t> longer = overlay;
    Put32(longer, directory + 44, 501);
    const OverlayParser wrongSize(WithOverlay(longer));
    EXPECT_EQ(FormatErrorOf([&] { wrongSize.ReadStream(wrongSize.Find(u"abc", 0, 0)); }), "Uncompression error");
    std::vector<uint8_t> corrupt = overlay;
    corrupt[24 + 5] ^= 0xFF;
    const OverlayParser corrupted(WithOverlay(corrupt));
    EXPECT_EQ(FormatErrorOf([&] { corrupted.ReadStream(corrupted.Find(u"abc", 0, 0)); }), "Uncompression error");

    // Files that hold no overlay at all, or no PE image.
    EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(PlainPe().bytes); }), "File size is too small");
    EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(WithOverlay(std::vector<uint8_t>(overlay.begin(), overlay.begin() + 24))); }),
              "Overlay size is too small");
    std::vector<uint8_t> notPe = WithOverlay(overlay);
    notPe[0] = 'N';
    EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(notPe); }), "Invalid DOS signature");
    std::vector<uint8_t> tooManySections = WithOverlay(overlay);
    tooManySections[PlainPe().fileHeaderOffset + 2] = 0xFF;
    EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(tooManySections); }), "Invalid section table");
}

TEST(OverlayFormatTest, ZlibDirectoryThatInflatesWrongIsRefused)
{
    OverlayWriter writer;
    for (char16_t c = u'a'; c <= u'z'; ++c) writer.Add({std::u16string(8, c), PlatformX64, 0, {1}, Storage::Raw});
    std::vector<uint8_t> overlay = writer.Build(0x400);
    ASSERT_NE(OverlayParser(WithOverlay(overlay)).DirectoryPackedSize(), OverlayParser(WithOverlay(overlay)).DirectoryUnpackedSize());
    std::vector<uint8_t> larger = overlay;
    Put32(larger, 16, OverlayParser(WithOverlay(overlay)).DirectoryUnpackedSize() + 1);
    EXPECT_EQ(FormatErrorOf([&] { OverlayParser parser(WithOverlay(larger)); }), "Uncompression error");
}
