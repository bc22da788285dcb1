// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) with
// the build's own tools: PE images from the tests' builder, images signed by
// image-sign's code with the repository's test key, overlays by
// overlay-pack's writer, registries and machine folders saved by winsim;
// then the damaged cases the unit tests use (cut short, a field changed).
//
//   fuzz_seeds SOURCE_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <winsim/Machine.h>
#include <winsim/MachineFolder.h>
#include <winsim/RegistryFile.h>

#include "ImageSigner.h"
#include "KeyFile.h"
#include "OverlayWriter.h"
#include "StandinModels.h"
#include "base/LittleEndian.h"
#include "support/FolderSnapshot.h"
#include "support/PeBuilder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using TestSupport::PeBuilder;

namespace {

fs::path g_corpus;

void Write(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path folder = g_corpus / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write(const std::string& target, const std::string& name, const std::string& text)
{
    Write(target, name, Bytes(text.begin(), text.end()));
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    if (size < bytes.size()) bytes.resize(size);
    return bytes;
}

Bytes Put32(Bytes bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + (i % 7) * 3 + i / 64);
    return bytes;
}

PeBuilder SmallImage(PeBuilder::Format format)
{
    PeBuilder builder(format);
    builder.AddSection({".text", PeBuilder::SectionCode, Pattern(0x80, 1)});
    return builder;
}

void OverlaySeeds()
{
    const std::string t = "overlay_reader";
    const PeBuilder::Image pe = SmallImage(PeBuilder::Format::Pe32Plus).Build();
    auto pack = [&](OverlayPack::Storage directory, const std::vector<OverlayPack::OverlayWriter::Entry>& entries) {
        OverlayPack::OverlayWriter writer;
        writer.SetDirectoryStorage(directory);
        for (const auto& entry : entries) writer.Add(entry);
        Bytes file(pe.bytes.begin(), pe.bytes.begin() + pe.sectionsEnd);
        const Bytes overlay = writer.Build(file.size());
        file.insert(file.end(), overlay.begin(), overlay.end());
        return file;
    };
    using OverlayPack::Storage;
    const std::uint32_t any = 0x7FFFFFFF;
    const Bytes raw = pack(Storage::Raw, {{u"tg5ohrxe.sys", any, any, Pattern(40, 2), Storage::Raw}});
    const Bytes zlib =
        pack(Storage::Zlib, {{u"tg5ohrxe.sys", 0, 0x409, Bytes(300, 'a'), Storage::Zlib},
                             {u"tg5ohrxe.sys", 9, any, Pattern(64, 3), Storage::Raw},
                             {u"tc4ohrxe.exe", any, 0x407, Bytes(200, 'z'), Storage::Zlib},
                             {u"tc4ohrxe.exe", any, any, Pattern(16, 4), Storage::Raw}});
    Write(t, "raw-directory", raw);
    Write(t, "zlib-directory", zlib);
    // Damaged: cut inside the headers, the section table, the overlay header
    // and the directory; a wrong signature, version and directory offset.
    const std::size_t start = pe.sectionsEnd;
    Write(t, "cut-dos-header", Cut(raw, 40));
    Write(t, "cut-section-table", Cut(raw, pe.sectionTableOffset + 20));
    Write(t, "cut-overlay-header", Cut(raw, start + 12));
    Write(t, "cut-directory", Cut(zlib, zlib.size() - 5));
    Write(t, "bad-signature", Put32(raw, start, 0x20204F56));
    Write(t, "bad-version", Put32(raw, start + 4, 3));
    Write(t, "bad-directory-offset", Put32(raw, start + 12, LCommon::Load32(raw.data() + start + 8)));
    Write(t, "huge-unpacked-directory", Put32(zlib, start + 16, 0xFFFFFFF0u));
}

void SignatureSeeds()
{
    const std::string t = "pe_signature";
    const ImageSign::RsaKeyComponents key =
        ImageSign::ReadKeyFile((g_corpus / "../../keys/test/test-only-private.key").string());
    auto signedImage = [&](PeBuilder::Format format) {
        PeBuilder builder(format);
        const std::size_t text = builder.AddSection({".text", PeBuilder::SectionCode, Pattern(0x200, 5)});
        builder.AddSection({".data", PeBuilder::SectionWritableData, Pattern(0x40, 6)});
        std::vector<PeBuilder::Relocation> relocations;
        const std::uint8_t type = format == PeBuilder::Format::Pe32Plus ? PeBuilder::RelocDir64 : PeBuilder::RelocHighLow;
        for (std::uint32_t offset = 0; offset < 0x200; offset += 0x40) relocations.push_back({text, offset, type});
        builder.AddRelocationSection(relocations);
        builder.AddImportSection({{"ntoskrnl.exe", {"IoCreateDevice", "IoDeleteDevice"}}});
        builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, Bytes(264, 0)});
        const PeBuilder::Image built = builder.Build();
        Bytes image = built.bytes;
        ImageSign::SignImage(image, ImageSign::MakeAlgorithm(key, false, Pattern(64, 7)));
        return std::make_pair(image, built.sections[text].pointerToRawData);
    };
    const auto [pe64, code64] = signedImage(PeBuilder::Format::Pe32Plus);
    const Bytes pe32 = signedImage(PeBuilder::Format::Pe32).first;
    Write(t, "signed-pe32plus", pe64);
    Write(t, "signed-pe32", pe32);
    // A code byte between two relocated fields: covered by the signature.
    Bytes flipped = pe64;
    flipped[code64 + 0x20] ^= 0x40;
    Write(t, "signed-byte-changed", flipped);
    Write(t, "cut-in-sections", Cut(pe64, pe64.size() - 100));
    Write(t, "cut-in-headers", Cut(pe32, 0x100));
    Write(t, "unsigned-no-record", SmallImage(PeBuilder::Format::Pe32).Bytes());
}

void ModuleSeeds()
{
    const std::string t = "module_checks";
    // The first 13 bytes are the wanted values (see module_checks.cpp).
    auto withWants = [](std::uint8_t wants, std::uint32_t high, std::uint32_t low, std::uint32_t os, const Bytes& file) {
        Bytes input{wants};
        for (std::uint32_t v : {high, low, os}) {
            for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        input.insert(input.end(), file.begin(), file.end());
        return input;
    };
    auto image = [](PeBuilder::Format format, std::uint16_t machine, std::uint16_t osMajor, std::uint16_t osMinor,
                    std::uint32_t flags) {
        PeBuilder builder(format);
        builder.SetMachine(machine).SetOsVersion(osMajor, osMinor);
        builder.AddSection({".text", PeBuilder::SectionCode, Pattern(0x40, 8)});
        PeBuilder::VersionInfo info;
        info.fileVersion = (7ull << 48) | (5ull << 32);
        info.productVersion = info.fileVersion;
        info.fileFlags = flags;
        info.fileType = 3;
        info.fileSubtype = 7;
        info.strings = {{"FileDescription", "stand-in driver"}, {"FileVersion", "7.5.0.0"}};
        builder.AddVersionResource(info);
        return builder.Bytes();
    };
    const Bytes x64 = image(PeBuilder::Format::Pe32Plus, PeBuilder::MachineAmd64, 5, 2, 0);
    const Bytes x86 = image(PeBuilder::Format::Pe32, PeBuilder::MachineI386, 5, 0, 0x01);
    // wants: build type (low 3 bits), machine (next 2), any version (0x20), any OS (0x40).
    Write(t, "x64-release-up-to-date", withWants(1 | (2 << 3), 7 << 16 | 5, 0, 5 << 16 | 2, x64));
    Write(t, "x86-debug-any", withWants(2 | (1 << 3) | 0x60, 0, 0, 0, x86));
    Write(t, "x64-newer-wanted", withWants(0 | 0x40, 8 << 16, 0, 0, x64));
    Write(t, "no-version-resource", withWants(0x60, 0, 0, 0, SmallImage(PeBuilder::Format::Pe32Plus).Bytes()));
    Write(t, "cut-resource", withWants(0x60, 0, 0, 0, Cut(x64, x64.size() - 60)));
    Write(t, "cut-optional-header", withWants(0x08 | 0x20, 0, 0, 0, Cut(x86, 0x90)));
}

void RegistryRecordSeeds()
{
    const std::string t = "registry_records";
    // Per value: type selector, length, data (see registry_records.cpp).
    auto value = [](Bytes& input, std::uint8_t type, const Bytes& data) {
        input.push_back(type);
        if (data.size() < 0x80) {
            input.push_back(static_cast<std::uint8_t>(data.size()));
        } else {
            input.push_back(static_cast<std::uint8_t>(0x80 | (data.size() >> 8)));
            input.push_back(static_cast<std::uint8_t>(data.size()));
        }
        input.insert(input.end(), data.begin(), data.end());
    };
    auto dword = [](std::uint32_t v) { return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; };
    auto text = [](const std::u16string& s) {
        Bytes bytes;
        for (char16_t c : s) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    };
    const std::uint8_t none = 255, sz = 1, expandSz = 2, binary = 3, dw = 4;
    Bytes fileBound;
    value(fileBound, dw, dword(1));
    value(fileBound, dw, dword(0));
    value(fileBound, sz, text(u"C:\\Program Files\\Holder\\holder.exe"));
    fileBound.push_back(none);
    value(fileBound, dw, dword(1));
    fileBound.push_back(none);
    value(fileBound, binary, Bytes{0, 0x40, 0x9C, 0xE1, 0x6A, 0x0E, 0xDD, 0x01});
    value(fileBound, dw, dword(3));
    value(fileBound, dw, dword(7));
    value(fileBound, expandSz, text(u"%SystemRoot%\\System32\\drivers\\tg5ohrxe.sys"));
    value(fileBound, expandSz, text(u"%SystemRoot%\\System32\\drivers\\tg5ohrxe.sys"));
    value(fileBound, sz, text(u"C:\\params.dll"));
    Write(t, "file-bound-and-source", fileBound);

    Bytes damaged;
    value(damaged, binary, Bytes{1, 0});
    value(damaged, sz, dword(0));
    value(damaged, binary, text(u"C:\\x"));
    value(damaged, dw, Bytes{1, 2, 3});
    value(damaged, sz, Bytes{'C', 0, ':', 0, '\\'});
    value(damaged, 7, text(u"a"));
    value(damaged, dw, dword(1));
    value(damaged, sz, dword(3));
    value(damaged, 11, Bytes(8, 0xFF));
    value(damaged, sz, Bytes{'x', 0, 'y'});
    value(damaged, expandSz, Bytes(300, 'A'));
    Write(t, "wrong-types-and-sizes", damaged);
}

void RegFileSeeds()
{
    const std::string t = "reg_file";
    winsim::Registry registry;
    auto key = registry.CreateKey(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\tg5ohrxe");
    key->SetValue(u"Type", 4, Bytes{1, 0, 0, 0});
    key->SetValue(u"ImagePath", 2, Bytes{'a', 0, '\\', 0, '"', 0, 0, 0});
    key->SetValue(u"DependOnService", 7, Bytes{'x', 0, 0, 0, 0, 0});
    key->SetValue(u"Time", 11, Bytes(8, 0x11));
    key->SetValue(u"", 1, Bytes{'d', 0, 0, 0});
    key->SetValue(u"Odd", 1, Bytes{'d', 0, 'x'});
    key->SetValue(u"Blob", 3, Pattern(90, 9));
    key->SetValue(u"Other", 0x12345, Bytes{1, 2});
    registry.CreateKey(u"HKEY_CURRENT_USER\\Software\\Quillmarsh")->SetValue(u"Name", 1, Bytes{'q', 0, 0, 0});
    const std::string text = winsim::WriteRegistryText(registry);
    Write(t, "services", text);
    Write(t, "crlf-bom", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\r\n\"a\"=dword:00000001\r\n\r\n");
    Write(t, "cut", text.substr(0, text.size() / 2));
    Write(t, "bad-hex", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n\"a\"=hex(2):4,zz\n\n");
    Write(t, "bad-key", "Windows Registry Editor Version 5.00\n\n[HKEY_NOWHERE\\x]\n@=\"\\q\"\n\n");
}

void MachineFolderSeeds()
{
    const std::string t = "machine_folder";
    winsim::Machine machine;
    {
        winsim::ScopedMachine current(machine);
        machine.files.MakeFile(u"C:\\Program Files\\Quillmarsh\\readme.txt", std::string("hello\n"));
        machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmarsh")->SetValue(u"Version", 4, Bytes{3, 0, 0, 0});
        machine.EndProcess();
    }
    const fs::path folder = fs::temp_directory_path() / "qmfuzz-seed-machine";
    fs::remove_all(folder);
    winsim::SaveMachine(machine, folder.string());
    // The snapshot lists folders too ("path/"); the seeds hold files only.
    const std::map<std::string, std::string> files = TestSupport::FolderSnapshot(folder.string());
    fs::remove_all(folder);
    std::string whole;
    std::string noRegistry;
    for (const auto& file : files) {
        if (!file.first.empty() && file.first.back() == '/') continue;
        whole += "--- " + file.first + "\n" + file.second;
        if (file.first != "registry.reg") noRegistry += "--- " + file.first + "\n" + file.second;
    }
    Write(t, "saved-machine", whole);
    Write(t, "missing-registry", noRegistry);
    std::string damaged = whole;
    const std::size_t at = damaged.find("--- machine.txt\n");
    if (at != std::string::npos) damaged.insert(at + 16, "nonsense line without a field\n");
    Write(t, "damaged-machine-txt", damaged);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds SOURCE_DIR\n");
        return 2;
    }
    g_corpus = fs::path(argv[1]) / "fuzz" / "corpus";
    // The machine-folder seeds are machines as the fuzz targets make them.
    Standins::StandinModels::RegisterModels();
    OverlaySeeds();
    SignatureSeeds();
    ModuleSeeds();
    RegistryRecordSeeds();
    RegFileSeeds();
    MachineFolderSeeds();
    return 0;
}
