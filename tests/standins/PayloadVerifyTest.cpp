// The pre-release check (overlay-pack verify) on installers packed from the
// stand-in images: each rule the installer applies fails exactly the entry
// that breaks it, with a message naming the entry and what was found; the
// service's looser rules stay loose; entries the installer never reads fail;
// and the key must be the one the installer's code holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "KeyFile.h"
#include "OverlayWriter.h"
#include "PayloadVerifier.h"
#include "StandinImages.h"
#include "overlay/CommandRun.h"
#include "overlay/ScratchDirectory.h"
#include "support/PeBuilder.h"

using namespace StandinTests;
using OverlayPack::EntryVerdict;
using OverlayPack::PayloadVerifier;

namespace {

struct Entry {
    std::string name;
    std::uint32_t platform;
    std::uint32_t language;
    Bytes file;
};

const std::uint32_t kX86 = 0, kX64 = 9;

std::string FileName(const std::string& name)
{
    return name + (name == "tc4ohrxe" ? ".exe" : ".sys");
}

// The six stand-ins as the build packs them.
std::vector<Entry> StandinEntries()
{
    std::vector<Entry> entries;
    for (const char* arch : {"x86", "x64"}) {
        for (const char* name : {"tc4ohrxe", "tg5ohrxe", "tv8ohrxe"}) {
            entries.push_back({name, arch[1] == '6' ? kX64 : kX86, 0, ReadImage(arch, FileName(name))});
        }
    }
    return entries;
}

Entry& Find(std::vector<Entry>& entries, const std::string& name, std::uint32_t platform)
{
    for (Entry& entry : entries) {
        if (entry.name == name && entry.platform == platform) return entry;
    }
    throw std::runtime_error("no entry " + name);
}

// A program image (`program`, or the stand-ins' carrier) with the entries as its payload.
Bytes Pack(const std::vector<Entry>& entries, Bytes program = ReadFileBytes(QM_STANDIN_IMAGE_DIR "/obj/carrier.exe"))
{
    OverlayPack::OverlayWriter writer;
    for (const Entry& entry : entries) {
        Bytes content(8, 0x11);  // a file time
        content.insert(content.end(), entry.file.begin(), entry.file.end());
        writer.Add({std::u16string(entry.name.begin(), entry.name.end()), entry.platform, entry.language, content,
                    OverlayPack::Storage::Zlib});
    }
    const std::vector<uint8_t> overlay = writer.Build(program.size());
    program.insert(program.end(), overlay.begin(), overlay.end());
    return program;
}

ImageSign::RsaKeyComponents TestKey()
{
    return ImageSign::ReadKeyFile(QM_TEST_KEYS_DIR "/test-only-public.key");
}

std::map<std::string, EntryVerdict> Verdicts(const Bytes& installer)
{
    std::map<std::string, EntryVerdict> byEntry;
    for (const EntryVerdict& verdict : PayloadVerifier(installer, TestKey()).VerifyEntries()) {
        EXPECT_EQ(byEntry.count(verdict.entry), 0u) << verdict.entry;
        byEntry[verdict.entry] = verdict;
    }
    return byEntry;
}

// The fixed part of the version resource: signature 0xFEEF04BD, then the
// structure version, file version MS and LS, product version, flags mask, flags.
std::size_t FixedFileInfo(const Bytes& image)
{
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const auto found = std::search(image.begin(), image.end(), signature, signature + 4);
    if (found == image.end()) throw std::runtime_error("no version resource");
    return static_cast<std::size_t>(found - image.begin());
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

void SetFileVersion(Bytes& image, unsigned major, unsigned minor)
{
    Put32(image, FixedFileInfo(image) + 8, (major << 16) | minor);
}

void SetFileFlags(Bytes& image, std::uint32_t flags)
{
    Put32(image, FixedFileInfo(image) + 28, flags);
}

void SetOsVersion(Bytes& image, unsigned major, unsigned minor)
{
    const std::size_t optional = image[0x3C] + (image[0x3D] << 8) + 4 + 20;
    image[optional + 40] = static_cast<unsigned char>(major);
    image[optional + 42] = static_cast<unsigned char>(minor);
}

std::size_t Get32(const Bytes& bytes, std::size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (std::size_t(bytes[offset + 3]) << 24);
}

// The file offset of a section's raw data.
std::size_t SectionData(const Bytes& image, const std::string& name)
{
    const std::size_t pe = Get32(image, 0x3C);
    const std::size_t count = image[pe + 6] | (image[pe + 7] << 8);
    const std::size_t table = pe + 24 + (image[pe + 20] | (image[pe + 21] << 8));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t header = table + 40 * i;
        if (std::strncmp(reinterpret_cast<const char*>(&image[header]), name.c_str(), 8) == 0) return Get32(image, header + 20);
    }
    throw std::runtime_error("no section " + name);
}

// Another 2048-bit key: the test key with a changed modulus.
ImageSign::RsaKeyComponents OtherKey()
{
    ImageSign::RsaKeyComponents key = TestKey();
    key.components[0][100] ^= 0x10;
    return key;
}

TEST(PayloadVerify, StandinPayloadPassesOnBothMachines)
{
    const std::map<std::string, EntryVerdict> verdicts = Verdicts(Pack(StandinEntries()));
    ASSERT_EQ(verdicts.size(), 6u);
    for (const auto& item : verdicts) EXPECT_TRUE(item.second.passed) << item.first << ": " << item.second.text;
    EXPECT_EQ(verdicts.at("x64 tg5ohrxe").text, "version 7.5.0.0, release build, x64 image for Windows 5.2, signature valid");
    EXPECT_EQ(verdicts.at("x86 tv8ohrxe").text, "version 3.1.0.0, release build, x86 image for Windows 5.0");
    EXPECT_EQ(verdicts.at("x86 tc4ohrxe").text, "version 2.9.0.0, release build, x86 image for Windows 5.0");
}

TEST(PayloadVerify, EachBrokenRuleFailsTheEntryThatBreaksIt)
{
    struct Case {
        const char* what;
        std::string entry;
        std::function<void(std::vector<Entry>&)> change;
        std::vector<std::string> messages;
    };
    const Bytes x64Env = ReadImage("x64", "tv8ohrxe.sys");
    const std::vector<Case> cases = {
        {"older version", "x64 tv8ohrxe", [](std::vector<Entry>& e) { SetFileVersion(Find(e, "tv8ohrxe", kX64).file, 3, 0); },
         {"version 3.0.0.0, the installer wants 3.1.0.0"}},
        {"newer version", "x86 tc4ohrxe", [](std::vector<Entry>& e) { SetFileVersion(Find(e, "tc4ohrxe", kX86).file, 2, 10); },
         {"version 2.10.0.0, the installer wants 2.9.0.0"}},
        {"debug build", "x64 tv8ohrxe", [](std::vector<Entry>& e) { SetFileFlags(Find(e, "tv8ohrxe", kX64).file, 1); },
         {"debug build, the installer wants a release build"}},
        {"other OS version", "x64 tv8ohrxe", [](std::vector<Entry>& e) { SetOsVersion(Find(e, "tv8ohrxe", kX64).file, 6, 0); },
         {"linked for Windows 6.0, the installer wants 5.2"}},
        {"other machine", "x86 tv8ohrxe", [&](std::vector<Entry>& e) { Find(e, "tv8ohrxe", kX86).file = x64Env; },
         {"image for x64, the installer wants x86", "linked for Windows 5.2, the installer wants 5.0"}},
        {"signature", "x64 tg5ohrxe",
         [](std::vector<Entry>& e) {
             // A byte of the code the signature covers.
             Bytes& file = Find(e, "tg5ohrxe", kX64).file;
             file[SectionData(file, ".text") + 4] ^= 0x40;
         },
         {"signature does not verify with the given key"}},
        {"missing", "x86 tc4ohrxe",
         [](std::vector<Entry>& e) {
             e.erase(std::find_if(e.begin(), e.end(), [](const Entry& x) { return x.name == "tc4ohrxe" && x.platform == kX86; }));
         },
         {"no payload entry for it", "Overlay platform not found", "the installer stops with -200 on an x86 machine"}},
        {"empty entry", "x64 tv8ohrxe", [](std::vector<Entry>& e) { Find(e, "tv8ohrxe", kX64).file.clear(); },
         {"the entry holds no file after its 8-byte time"}},
        {"not an image", "x86 tg5ohrxe", [](std::vector<Entry>& e) { Find(e, "tg5ohrxe", kX86).file = Bytes(4096, 'x'); },
         {"no readable version resource, or not a PE image", "signature cannot be checked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = StandinEntries();
        c.change(entries);
        const std::map<std::string, EntryVerdict> verdicts = Verdicts(Pack(entries));
        ASSERT_EQ(verdicts.size(), 6u);
        for (const auto& item : verdicts) {
            if (item.first != c.entry) {
                EXPECT_TRUE(item.second.passed) << item.first << ": " << item.second.text;
                continue;
            }
            EXPECT_FALSE(item.second.passed);
            for (const std::string& message : c.messages) {
                EXPECT_NE(item.second.text.find(message), std::string::npos) << item.second.text;
            }
        }
    }
}

// The installer takes a service program of any build, linked for any Windows.
TEST(PayloadVerify, ServiceRulesAreTheInstallersOwn)
{
    std::vector<Entry> entries = StandinEntries();
    Bytes& service = Find(entries, "tc4ohrxe", kX64).file;
    SetFileFlags(service, 1);
    SetOsVersion(service, 6, 1);
    const std::map<std::string, EntryVerdict> verdicts = Verdicts(Pack(entries));
    EXPECT_TRUE(verdicts.at("x64 tc4ohrxe").passed) << verdicts.at("x64 tc4ohrxe").text;
    EXPECT_EQ(verdicts.at("x64 tc4ohrxe").text, "version 2.9.0.0, debug build, x64 image for Windows 6.1");
}

TEST(PayloadVerify, EntriesTheInstallerNeverReadsFail)
{
    std::vector<Entry> entries = StandinEntries();
    entries.push_back({"readme", kX64, 0, Bytes(100, 'r')});
    entries.push_back({"tv8ohrxe", kX64, 1033, ReadImage("x64", "tv8ohrxe.sys")});
    entries.push_back({"tv8ohrxe", 6, 0, ReadImage("x64", "tv8ohrxe.sys")});
    const std::map<std::string, EntryVerdict> verdicts = Verdicts(Pack(entries));
    ASSERT_EQ(verdicts.size(), 9u);
    EXPECT_EQ(verdicts.at("readme platform x64 language 0").text, "no component of the installer has this name");
    EXPECT_FALSE(verdicts.at("tv8ohrxe platform x64 language 1033").passed);
    EXPECT_FALSE(verdicts.at("tv8ohrxe platform 6 language 0").passed);
    EXPECT_TRUE(verdicts.at("x64 tv8ohrxe").passed);
}

// A program holding the key's modulus as the build embeds it (256 bytes,
// least significant first), with the stand-ins' payload.
Bytes ProgramEmbedding(const ImageSign::RsaKeyComponents& key)
{
    Bytes data(64 + 256, 0);
    std::fill(data.begin(), data.begin() + 64, 0x5A);
    std::reverse_copy(key.components[0].begin(), key.components[0].end(), data.begin() + 64);
    TestSupport::PeBuilder builder(TestSupport::PeBuilder::Format::Pe32Plus);
    builder.AddSection({".text", TestSupport::PeBuilder::SectionCode, Bytes(0x200, 0xC3)});
    builder.AddSection({".rdata", TestSupport::PeBuilder::SectionReadOnlyData, data});
    return builder.Build().bytes;
}

TEST(PayloadVerify, TheInstallerMustEmbedTheKey)
{
    const Bytes installer = Pack(StandinEntries(), ProgramEmbedding(TestKey()));
    EXPECT_TRUE(PayloadVerifier(installer, TestKey()).EmbedsKey());
    const ImageSign::RsaKeyComponents other = OtherKey();
    EXPECT_FALSE(PayloadVerifier(installer, other).EmbedsKey());
    // The modulus in the payload does not count: only the program's own bytes hold its key.
    std::vector<Entry> entries = StandinEntries();
    entries.push_back({"keycopy", kX64, 0, ProgramEmbedding(other)});
    EXPECT_FALSE(PayloadVerifier(Pack(entries, ProgramEmbedding(TestKey())), other).EmbedsKey());
    EXPECT_FALSE(PayloadVerifier(Pack(StandinEntries()), TestKey()).EmbedsKey());
}

TEST(PayloadVerify, CommandPrintsOneLinePerEntryAndFailsOnAny)
{
    OverlayTests::ScratchDirectory scratch;
    const std::string key = QM_TEST_KEYS_DIR "/test-only-public.key";
    const std::string good = scratch.Write("good.exe", Pack(StandinEntries(), ProgramEmbedding(TestKey())));
    OverlayTests::CommandResult result = OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", good, "--pubkey", key});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 8) << result.out;
    EXPECT_NE(result.out.find("ok      x86 tg5ohrxe"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("ok      key"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("all 7 checks passed"), std::string::npos) << result.out;

    std::vector<Entry> entries = StandinEntries();
    SetFileVersion(Find(entries, "tv8ohrxe", kX64).file, 3, 2);
    const std::string bad = scratch.Write("bad.exe", Pack(entries, ProgramEmbedding(TestKey())));
    result = OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", bad, "--pubkey", key});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("FAILED  x64 tv8ohrxe  version 3.2.0.0, the installer wants 3.1.0.0"), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("1 of 7 checks failed"), std::string::npos) << result.err;

    const std::string otherKey = scratch.Path("other.key");
    ImageSign::WriteKeyFile(otherKey, OtherKey(), true);
    result = OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", good, "--pubkey", otherKey});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("FAILED  x86 tg5ohrxe  signature does not verify"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("FAILED  key"), std::string::npos) << result.out;

    // Bad input: no overlay, a missing key file, no key.
    result = OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", key, "--pubkey", key});
    EXPECT_EQ(result.exitCode, 1);
    result = OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", good, "--pubkey", scratch.Path("none.key")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot open key file"), std::string::npos) << result.err;
    EXPECT_EQ(OverlayTests::RunCommand({QM_OVERLAY_PACK, "verify", good}).exitCode, 2);
}

}  // namespace
