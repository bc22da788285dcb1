// The overlay-pack binary: what append writes, what list shows, and every
// refusal, each leaving the output untouched.
#include "CommandRun.h"
#include "HostFileOverlay.h"
#include "OverlayReaderSupport.h"
#include "ScratchDirectory.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OverlayPack;
using namespace OverlayTests;
using TestSupport::PeBuilder;

namespace {

PeBuilder Installer()
{
    PeBuilder builder(PeBuilder::Format::Pe32);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(0x300, 0xC3)});
    builder.AddSection({".data", PeBuilder::SectionWritableData, std::vector<uint8_t>(0x40, 0x11)});
    return builder;
}

std::vector<uint8_t> DriverBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("driver image "[i % 13]);
    return bytes;
}

uint64_t Read64(const std::vector<uint8_t>& bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

CommandResult Pack(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), QM_OVERLAY_PACK);
    return RunCommand(arguments);
}

// Writes in.exe and drv.sys into the folder and appends the driver as entry
// `name` (x64, language 0); returns the output's path.
std::string PackOneEntry(const ScratchDirectory& scratch, const std::string& output, const std::string& name)
{
    const std::string drv = scratch.Write("drv.sys", DriverBytes(100));
    const std::string input = scratch.Write("in.exe", Installer().Bytes());
    const CommandResult result =
        Pack({"append", "--pe", input, "--out", scratch.Path(output), "name=" + name + ",platform=x64,language=0,file=" + drv});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return scratch.Path(output);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A file of the given size that occupies no disk space.
std::string SparseFile(const ScratchDirectory& scratch, const std::string& name, uint64_t size)
{
    const std::string path = scratch.Write(name, {});
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
}

} // namespace

TEST(OverlayPackToolTest, AppendWritesEntriesThatListAndTheReaderReadsBack)
{
    ScratchDirectory scratch;
    const PeBuilder::Image pe = Installer().Build();
    const std::string input = scratch.Write("in.exe", pe.bytes);
    scratch.Write("sync,drv.sys", DriverBytes(30000));
    const std::string driver = scratch.Path("sync\\,drv.sys"); // a comma in a value is escaped
    const std::string service = scratch.Write("svc.exe", DriverBytes(700));
    const struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, service.c_str(), times, 0), 0);

    const CommandResult result = Pack({"append", "--pe", input, "--out", scratch.Path("out.exe"),
                                       "name=tg5ohrxe,platform=x64,language=0,file=" + driver +
                                           ",zlib,time=2024-01-02T03:04:05Z",
                                       "platform=x86,name=tg5ohrxe,language=0x0,file=" + driver + ",time=0x1D0000000000001",
                                       "name=tc4ohrxe,platform=any,language=any,file=" + service + ",zlib,time=auto",
                                       "name=config,platform=9,language=1033,file=" + service});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("4 entries"), std::string::npos) << result.out;

    const std::vector<uint8_t> out = ScratchDirectory::Read(scratch.Path("out.exe"));
    ASSERT_GT(out.size(), pe.bytes.size());
    EXPECT_TRUE(std::equal(pe.bytes.begin(), pe.bytes.end(), out.begin())) << "the PE part must be copied unchanged";
    const HostFileOverlay overlay(out);
    const OverlayContent& content = overlay.Content();
    EXPECT_EQ(content.GetOverlayStart(), pe.bytes.size());
    EXPECT_EQ(overlay.TrailingSize(), 0u);
    EXPECT_NE(content.GetDirectoryPackedSize(), content.GetDirectoryUnpackedSize());

    const std::vector<uint8_t> x64 = overlay.Read(u"tg5ohrxe", 9, 0);
    EXPECT_EQ(Read64(x64), 133486382450000000u); // 2024-01-02 03:04:05 UTC
    EXPECT_EQ(std::vector<uint8_t>(x64.begin() + 8, x64.end()), DriverBytes(30000));
    const LanguageOverlay& zlib = StoredEntry(content, u"tg5ohrxe", 9, 0);
    EXPECT_LT(zlib.GetPackedSize(), zlib.GetUnpackedSize());
    EXPECT_EQ(Read64(overlay.Read(u"tg5ohrxe", 0, 0)), 0x1D0000000000001u);
    const LanguageOverlay& raw = StoredEntry(content, u"tg5ohrxe", 0, 0);
    EXPECT_EQ(raw.GetPackedSize(), raw.GetUnpackedSize());
    EXPECT_EQ(Read64(overlay.Read(u"tc4ohrxe", 0, 77)), 132444736001234567u); // the file's mtime
    EXPECT_EQ(overlay.Read(u"config", 9, 1033), DriverBytes(700)); // no time: the bare file

    const CommandResult listing = Pack({"list", scratch.Path("out.exe")});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("overlay at file offset " + std::to_string(pe.bytes.size())), std::string::npos);
    for (const std::string row : {"tg5ohrxe  x64       0         24      ", "tg5ohrxe  x86       0   ",
                                  "tc4ohrxe  any       any ", "config    x64       1033 "}) {
        EXPECT_NE(listing.out.find(row), std::string::npos) << row << "\n" << listing.out;
    }
    EXPECT_NE(listing.out.find("30008   30008     raw"), std::string::npos) << listing.out;
}

TEST(OverlayPackToolTest, AppendedOverlaySurvivesACertificateAddedLater)
{
    ScratchDirectory scratch;
    std::vector<uint8_t> signedFile = ScratchDirectory::Read(PackOneEntry(scratch, "out.exe", "a"));
    signedFile.resize(signedFile.size() + 500, 0x30);
    scratch.Write("signed.exe", signedFile);

    const CommandResult listing = Pack({"list", scratch.Path("signed.exe")});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("500 bytes after the overlay (ignored)"), std::string::npos) << listing.out;
    EXPECT_EQ(HostFileOverlay(signedFile).Read(u"a", 9, 0), DriverBytes(100));
}

TEST(OverlayPackToolTest, ReplacesAnExistingOverlayOnlyWhenAsked)
{
    ScratchDirectory scratch;
    PackOneEntry(scratch, "one.exe", "old");
    const std::string drv = scratch.Path("drv.sys");
    const std::vector<uint8_t> pe = Installer().Bytes();

    const CommandResult refused = Pack({"append", "--pe", scratch.Path("one.exe"), "--out", scratch.Path("two.exe"),
                                        "name=new,platform=x64,language=0,file=" + drv});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("already carries an overlay at offset " + std::to_string(pe.size()) + "; pass --replace"),
              std::string::npos) << refused.err;
    EXPECT_FALSE(Exists(scratch.Path("two.exe")));

    // Replacing in place: the output may be the input itself.
    const CommandResult replaced = Pack({"append", "--replace", "--pe", scratch.Path("one.exe"), "--out", scratch.Path("one.exe"),
                                         "--raw-directory", "name=new,platform=x64,language=0,file=" + drv});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    const HostFileOverlay overlay(ScratchDirectory::Read(scratch.Path("one.exe")));
    const OverlayContent& content = overlay.Content();
    ASSERT_EQ(content.GetNames().Length(), 1u);
    EXPECT_EQ(Text(content.GetNames()[0]->GetName()), u"new");
    EXPECT_EQ(content.GetOverlayStart(), pe.size());
    EXPECT_EQ(overlay.TrailingSize(), 0u);
    EXPECT_EQ(content.GetDirectoryPackedSize(), content.GetDirectoryUnpackedSize());
}

TEST(OverlayPackToolTest, RefusesFilesTheOverlayCannotGoOnto)
{
    ScratchDirectory scratch;
    const std::string drv = scratch.Write("drv.sys", DriverBytes(100));
    const std::vector<uint8_t> pe = Installer().Bytes();
    std::vector<uint8_t> junk = pe;
    junk.insert(junk.end(), {1, 2, 3});
    std::vector<uint8_t> truncated(pe.begin(), pe.end() - 1);
    std::vector<uint8_t> damagedOverlay = pe;
    damagedOverlay.insert(damagedOverlay.end(), {'O', 'V', 'L', ' ', 2, 0, 0, 0, 0xFF, 0, 0, 0});
    PeBuilder noRawData;
    noRawData.AddSection({".bss", PeBuilder::SectionUninitializedData, {}, 0x1000, 0});

    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases{
        {DriverBytes(400), "is not a PE file the installer can read: Invalid DOS signature"},
        {Installer().SetCoffSymbolTable(4).Bytes(), "has a COFF symbol table after its sections"},
        {Installer().SetCertificate({1, 2, 3}).Bytes(), "is signed"},
        {junk, "3 bytes follow the last section's raw data at offset " + std::to_string(pe.size()) +
                   "; the overlay must start exactly there"},
        {truncated, "is truncated: its sections' raw data end at offset " + std::to_string(pe.size())},
        {damagedOverlay, "whose recorded size does not account for the 12 bytes after the sections"},
        {noRawData.Bytes(), "has no section with both a virtual size and raw data"},
    };
    for (const auto& refusedCase : cases) {
        const std::string input = scratch.Write("in.exe", refusedCase.first);
        scratch.Write("out.exe", {'k', 'e', 'e', 'p'});
        const CommandResult result = Pack({"append", "--replace", "--pe", input, "--out", scratch.Path("out.exe"),
                                           "name=a,platform=x64,language=0,file=" + drv});
        EXPECT_EQ(result.exitCode, 1) << refusedCase.second;
        EXPECT_NE(result.err.find(refusedCase.second), std::string::npos) << result.err;
        EXPECT_EQ(ScratchDirectory::Read(scratch.Path("out.exe")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
}

TEST(OverlayPackToolTest, RefusesEntriesItCannotWrite)
{
    ScratchDirectory scratch;
    const std::string drv = scratch.Write("drv.sys", DriverBytes(100));
    const std::string empty = scratch.Write("empty.sys", {});
    const std::string input = scratch.Write("in.exe", Installer().Bytes());
    const std::string entry = "platform=x64,language=0,file=" + drv + ",name=";

    struct Refusal {
        std::vector<std::string> entries;
        int exitCode;
        std::string message;
    };
    const std::vector<Refusal> refusals{
        {{entry + "a", entry + "a"}, 1, "repeats entry 1"},
        {{"name=a,platform=any,language=0,file=" + drv, entry + "a"}, 1, "could never be found"},
        {{entry + std::string(65536, 'n')}, 1, "an overlay name holds at most 65535"},
        {{"name=a,platform=x64,language=0,time=auto,file=" + empty}, 1, "is empty; a payload entry needs the file's bytes"},
        {{"name=a,platform=x64,language=0,file=" + scratch.Path("missing.sys")}, 1, "missing.sys: No such file or directory"},
        {{entry + "\xC3(x"}, 2, "name=: not valid UTF-8"},
        {{entry}, 2, "name= is empty"},
        {{"name=a,platform=x64,file=" + drv}, 2, "language= is missing"},
        {{entry + "a,platform=x86"}, 2, "platform= is given twice"},
        {{entry + "a,size=3"}, 2, "unknown key 'size'"},
        {{entry + "a,zlib,raw"}, 2, "raw or zlib may be given once only"},
        {{"name=a,platform=x64,language=0x100000000,file=" + drv}, 2, "larger than 4294967295"},
        {{entry + "a,time=2023-02-29T00:00:00Z"}, 2, "is not a UTC time"},
        {{}, 2, "append needs at least one ENTRY"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<std::string> arguments{"append", "--pe", input, "--out", scratch.Path("out.exe")};
        arguments.insert(arguments.end(), refusal.entries.begin(), refusal.entries.end());
        const CommandResult result = Pack(arguments);
        EXPECT_EQ(result.exitCode, refusal.exitCode) << refusal.message;
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err.substr(0, 400);
        EXPECT_FALSE(Exists(scratch.Path("out.exe"))) << refusal.message;
    }
}

TEST(OverlayPackToolTest, RefusesStreamsBeyondThirtyTwoBitsBeforeReadingThem)
{
    ScratchDirectory scratch;
    const std::string input = scratch.Write("in.exe", Installer().Bytes());
    const std::string huge = SparseFile(scratch, "huge.sys", 0x100000000ull);
    const std::string almost = SparseFile(scratch, "almost.sys", 0xFFFFFFF8ull);
    const std::string half = SparseFile(scratch, "half.sys", 0x90000000ull);

    const CommandResult tooLarge = Pack({"append", "--pe", input, "--out", scratch.Path("out.exe"),
                                         "name=a,platform=x64,language=0,zlib,file=" + huge});
    EXPECT_EQ(tooLarge.exitCode, 1);
    EXPECT_NE(tooLarge.err.find("makes a stream of 4294967296 bytes"), std::string::npos) << tooLarge.err;
    // The 8-byte time pushes a file of 2^32 - 8 bytes over the limit.
    const CommandResult withTime = Pack({"append", "--pe", input, "--out", scratch.Path("out.exe"),
                                         "name=a,platform=x64,language=0,time=0,file=" + almost});
    EXPECT_EQ(withTime.exitCode, 1);
    EXPECT_NE(withTime.err.find("makes a stream of 4294967296 bytes"), std::string::npos) << withTime.err;
    const CommandResult together = Pack({"append", "--pe", input, "--out", scratch.Path("out.exe"),
                                         "name=a,platform=x64,language=0,file=" + half,
                                         "name=b,platform=x64,language=0,file=" + half});
    EXPECT_EQ(together.exitCode, 1);
    EXPECT_NE(together.err.find("ENTRY 2: the raw entries alone make the overlay larger than a 32-bit size"),
              std::string::npos) << together.err;
    EXPECT_FALSE(Exists(scratch.Path("out.exe")));
}

TEST(OverlayPackToolTest, ListReportsDamageWithTheReadersMessage)
{
    ScratchDirectory scratch;
    std::vector<uint8_t> damaged = ScratchDirectory::Read(PackOneEntry(scratch, "out.exe", "a"));
    const std::vector<uint8_t> pe = Installer().Bytes();
    const std::string plain = scratch.Path("in.exe");
    damaged[pe.size() + 4] = 3; // version
    scratch.Write("damaged.exe", damaged);

    const CommandResult noOverlay = Pack({"list", plain});
    EXPECT_EQ(noOverlay.exitCode, 1);
    EXPECT_EQ(noOverlay.err, "overlay-pack: " + plain + ": File size is too small\n");
    const CommandResult wrongVersion = Pack({"list", scratch.Path("damaged.exe")});
    EXPECT_EQ(wrongVersion.exitCode, 1);
    EXPECT_EQ(wrongVersion.err, "overlay-pack: " + scratch.Path("damaged.exe") + ": Version does not match\n");
    EXPECT_EQ(Pack({"list"}).exitCode, 2);
    EXPECT_EQ(Pack({"pack", plain}).exitCode, 2);
}

TEST(OverlayPackToolTest, ExtractWritesTheStreamTheInstallerWouldRead)
{
    ScratchDirectory scratch;
    const std::string drv = scratch.Write("drv.sys", DriverBytes(5000));
    const std::string input = scratch.Write("in.exe", Installer().Bytes());
    const std::string packed = scratch.Path("out.exe");
    ASSERT_EQ(Pack({"append", "--pe", input, "--out", packed,
                    "name=tg5ohrxe,platform=x64,language=0,file=" + drv + ",zlib,time=0x0102030405060708",
                    "name=short,platform=any,language=any,file=" + scratch.Write("short", {1, 2, 3})})
                  .exitCode,
              0);

    // With the file time dropped, the file comes back as it went in.
    CommandResult result = Pack({"extract", packed, "tg5ohrxe", "x64", "0", scratch.Path("body"), "--skip-time"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ScratchDirectory::Read(scratch.Path("body")), DriverBytes(5000));
    // Without it, the whole stream; platform and language by number, wildcards matching.
    ASSERT_EQ(Pack({"extract", packed, "tg5ohrxe", "9", "0", scratch.Path("stream")}).exitCode, 0);
    const std::vector<uint8_t> stream = ScratchDirectory::Read(scratch.Path("stream"));
    ASSERT_EQ(stream.size(), 5008u);
    EXPECT_EQ(Read64(stream), 0x0102030405060708u);
    ASSERT_EQ(Pack({"extract", packed, "short", "x86", "1033", scratch.Path("any")}).exitCode, 0);
    EXPECT_EQ(ScratchDirectory::Read(scratch.Path("any")), std::vector<uint8_t>({1, 2, 3}));

    // Refusals write nothing: a lookup that finds nothing, a stream shorter
    // than its file time, and arguments that cannot be understood.
    result = Pack({"extract", packed, "tg5ohrxe", "x86", "0", scratch.Path("none")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Overlay platform not found"), std::string::npos) << result.err;
    EXPECT_EQ(Pack({"extract", packed, "short", "x64", "0", scratch.Path("none"), "--skip-time"}).exitCode, 1);
    EXPECT_EQ(Pack({"extract", packed, "tg5ohrxe", "ia64", "0", scratch.Path("none")}).exitCode, 2);
    EXPECT_EQ(Pack({"extract", packed, "tg5ohrxe", "x64", "x64", scratch.Path("none")}).exitCode, 2);
    EXPECT_EQ(Pack({"extract", packed, "tg5ohrxe", "x64", "0"}).exitCode, 2);
    EXPECT_FALSE(Exists(scratch.Path("none")));
}
