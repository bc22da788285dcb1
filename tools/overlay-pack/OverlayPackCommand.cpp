#include "OverlayPackCommand.h"

#include "EntryArgument.h"
#include "FileIo.h"
#include "FileTime.h"
#include "HostFileOverlay.h"
#include "LittleEndian.h"
#include "OverlayFormat.h"
#include "OverlayPackError.h"
#include "OverlayWriter.h"
#include "PayloadVerifier.h"
#include "PeFileLayout.h"
#include "Utf8.h"
#include "base/LittleEndian.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace OverlayPack {

namespace {

const char UsageText[] =
    "usage: overlay-pack append --pe IN.exe --out OUT.exe [--raw-directory] [--replace] ENTRY...\n"
    "       overlay-pack list FILE\n"
    "       overlay-pack extract FILE NAME PLATFORM LANGUAGE OUT [--skip-time]\n"
    "       overlay-pack verify FILE --pubkey KEY\n"
    "ENTRY: name=NAME,platform=x86|x64|any|N,language=any|N,file=PATH[,raw|zlib]"
    "[,time=auto|N|YYYY-MM-DDTHH:MM:SSZ]\n"
    "PLATFORM: x86|x64|N; LANGUAGE: N. extract writes the stream the installer would read for that\n"
    "lookup; --skip-time drops its first 8 bytes (the file time of a time= entry).\n"
    "verify checks every payload entry as the installer would (machine, version, OS version, build type,\n"
    "and the synchronization driver's signature with KEY, an image-sign key file) and that the installer\n"
    "embeds KEY; one line per entry, exit code 1 when any fails.\n";

// Control characters would break the table's lines.
std::string DisplayName(const std::u16string& name)
{
    std::string out;
    for (char c : Utf16ToUtf8(name)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

// x86, x64 or a number, as the ENTRY platform is written.
bool ParseCode(const std::string& text, uint32_t* code)
{
    if (text == "x86") {
        *code = PlatformX86;
        return true;
    }
    if (text == "x64") {
        *code = PlatformX64;
        return true;
    }
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) return false;
    *code = static_cast<uint32_t>(value);
    return true;
}

} // namespace

OverlayPackCommand::OverlayPackCommand(std::ostream& out, std::ostream& err)
    : m_out(out), m_err(err)
{
}

int OverlayPackCommand::Run(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return Usage("no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "help") {
        m_out << UsageText;
        return Success;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (command == "append") return Append(rest);
        if (command == "list") return List(rest);
        if (command == "extract") return Extract(rest);
        if (command == "verify") return Verify(rest);
    } catch (const OverlayPackError& error) {
        m_err << "overlay-pack: " << error.what() << '\n';
        return Refused;
    } catch (const std::bad_alloc&) {
        m_err << "overlay-pack: out of memory\n";
        return Refused;
    }
    return Usage("unknown command '" + command + "'");
}

int OverlayPackCommand::Usage(const std::string& problem)
{
    m_err << "overlay-pack: " << problem << '\n' << UsageText;
    return UsageError;
}

uint64_t OverlayPackCommand::OverlayStartFor(const std::string& path, const std::vector<uint8_t>& pe, bool replace) const
{
    const uint64_t size = pe.size();
    uint64_t start = 0;
    uint32_t symbols = 0, certificateOffset = 0, certificateSize = 0;
    try {
        const PeFileLayout layout(pe.data(), size);
        start = layout.OverlayStart();
        symbols = layout.SymbolTablePointer();
        certificateOffset = layout.CertificateOffset();
        certificateSize = layout.CertificateSize();
    } catch (const OverlayFormatError& error) {
        throw OverlayPackError(path + " is not a PE file the installer can read: " + error.what());
    }
    if (start == 0)
        throw OverlayPackError(path + " has no section with both a virtual size and raw data, so an overlay has nowhere "
                                      "to start");
    if (start > size)
        throw OverlayPackError(path + " is truncated: its sections' raw data end at offset " + std::to_string(start) +
                               ", beyond its " + std::to_string(size) + " bytes");
    if (certificateOffset != 0 || certificateSize != 0)
        throw OverlayPackError(path + " is signed (its certificate table entry is set); append the overlay first, then "
                                      "sign");
    if (symbols != 0 && symbols >= start)
        throw OverlayPackError(path + " has a COFF symbol table after its sections (at offset " + std::to_string(symbols) +
                               "); strip it first, since the overlay must start right after the last section");
    if (start == size) return start;

    const uint64_t trailing = size - start;
    const uint8_t* after = pe.data() + start;
    if (trailing >= 4 && LCommon::Load32(after) == OverlaySignature) {
        if (!replace)
            throw OverlayPackError(path + " already carries an overlay at offset " + std::to_string(start) +
                                   "; pass --replace to replace it");
        if (trailing >= HeaderSize && LCommon::Load32(after + 4) == OverlayVersion && LCommon::Load32(after + 8) == trailing) return start;
        throw OverlayPackError(path + " has an overlay at offset " + std::to_string(start) +
                               " whose recorded size does not account for the " + std::to_string(trailing) +
                               " bytes after the sections; refusing to drop them");
    }
    throw OverlayPackError(path + ": " + std::to_string(trailing) + " bytes follow the last section's raw data at offset " +
                           std::to_string(start) + "; the overlay must start exactly there");
}

int OverlayPackCommand::Append(const std::vector<std::string>& arguments)
{
    std::string input, output;
    bool rawDirectory = false, replace = false, optionsEnded = false;
    std::vector<std::string> entryTexts;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.compare(0, 2, "--") != 0) {
            entryTexts.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--pe" || argument == "--out") {
            if (i + 1 == arguments.size()) return Usage(argument + " needs a file name");
            (argument == "--pe" ? input : output) = arguments[++i];
        } else if (argument == "--raw-directory") {
            rawDirectory = true;
        } else if (argument == "--replace") {
            replace = true;
        } else {
            return Usage("unknown option '" + argument + "'");
        }
    }
    if (input.empty()) return Usage("append needs --pe");
    if (output.empty()) return Usage("append needs --out");
    if (entryTexts.empty()) return Usage("append needs at least one ENTRY");

    std::vector<EntryArgument> entries;
    for (size_t i = 0; i < entryTexts.size(); ++i) {
        try {
            entries.push_back(EntryArgument::Parse(entryTexts[i]));
        } catch (const OverlayPackError& error) {
            return Usage("ENTRY " + std::to_string(i + 1) + " '" + entryTexts[i] + "': " + error.what());
        }
    }

    const FileFacts peFacts = StatRegularFile(input);
    const std::vector<uint8_t> pe = ReadWholeFile(input);
    const uint64_t start = OverlayStartFor(input, pe, replace);

    // Sizes first, so that an impossible overlay is refused before any input is read.
    std::vector<FileFacts> facts;
    uint64_t rawTotal = HeaderSize;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string prefix = "ENTRY " + std::to_string(i + 1) + ": ";
        FileFacts fileFacts = StatRegularFile(entries[i].file);
        const uint64_t unpacked = fileFacts.size + (entries[i].time != EntryArgument::Time::None ? 8 : 0);
        if (unpacked > Max32)
            throw OverlayPackError(prefix + entries[i].file + " makes a stream of " + std::to_string(unpacked) +
                                   " bytes; a stream's 32-bit size holds at most " + std::to_string(Max32));
        if (fileFacts.size == 0 && entries[i].time != EntryArgument::Time::None)
            throw OverlayPackError(prefix + entries[i].file + " is empty; a payload entry needs the file's bytes after its time");
        if (entries[i].storage == Storage::Raw) rawTotal += unpacked;
        if (rawTotal > Max32)
            throw OverlayPackError(prefix + "the raw entries alone make the overlay larger than a 32-bit size can hold");
        facts.push_back(fileFacts);
    }

    OverlayWriter writer;
    writer.SetDirectoryStorage(rawDirectory ? Storage::Raw : Storage::Zlib);
    for (size_t i = 0; i < entries.size(); ++i) {
        const EntryArgument& entry = entries[i];
        std::vector<uint8_t> content;
        if (entry.time != EntryArgument::Time::None) {
            const uint64_t time = entry.time == EntryArgument::Time::Given
                                      ? entry.fileTime
                                      : FileTimeFromPosix(facts[i].modifiedSeconds, facts[i].modifiedNanoseconds);
            Append64(content, time);
        }
        const std::vector<uint8_t> bytes = ReadWholeFile(entry.file);
        content.insert(content.end(), bytes.begin(), bytes.end());
        writer.Add({entry.name, entry.platform, entry.language, std::move(content), entry.storage});
    }
    const std::vector<uint8_t> overlay = writer.Build(start);
    WriteFileReplacing(output, {{pe.data(), static_cast<size_t>(start)}, {overlay.data(), overlay.size()}}, peFacts.mode);

    for (const std::string& note : writer.Notes()) m_err << "overlay-pack: note: " << note << '\n';
    m_out << "overlay-pack: wrote " << output << ": " << entries.size() << " entries, overlay of " << overlay.size()
          << " bytes at file offset " << start << '\n';
    return Success;
}

int OverlayPackCommand::List(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1) return Usage("list needs exactly one FILE");
    const std::string& path = arguments[0];
    const std::vector<uint8_t> file = ReadWholeFile(path);
    if (file.empty()) {
        m_err << "overlay-pack: " << path << ": the file is empty\n";
        return Refused;
    }
    try {
        const HostFileOverlay overlay(file);
        const OverlayContent& content = overlay.Content();
        const uint32_t start = content.GetOverlayStart();
        m_out << "overlay at file offset " << start << ", " << content.GetOverlaySize() << " bytes; directory "
              << (content.GetDirectoryUnpackedSize() != content.GetDirectoryPackedSize() ? "zlib" : "raw") << ", "
              << content.GetDirectoryPackedSize() << " bytes packed, " << content.GetDirectoryUnpackedSize()
              << " unpacked\n";
        std::vector<std::vector<std::string>> rows{{"name", "platform", "language", "offset", "packed", "unpacked", "storage"}};
        const OverlayContent::NameArray& names = content.GetNames();
        for (unsigned int n = 0; n < names.Length(); ++n) {
            const LUnicodeString& text = names[n]->GetName();
            const std::string name = DisplayName(std::u16string(text.Data() ? text.Data() : u"", text.Length()));
            const NameOverlay::PlatformArray& platforms = names[n]->GetPlatforms();
            if (platforms.Length() == 0) rows.push_back({name, "-", "-", "-", "-", "-", "(no platforms)"});
            for (unsigned int p = 0; p < platforms.Length(); ++p) {
                const std::string platform = PlatformText(platforms[p]->GetPlatform());
                const PlatformOverlay::LanguageArray& languages = platforms[p]->GetLanguages();
                if (languages.Length() == 0) rows.push_back({name, platform, "-", "-", "-", "-", "(no languages)"});
                for (unsigned int l = 0; l < languages.Length(); ++l) {
                    const LanguageOverlay& stream = *languages[l];
                    rows.push_back({name, platform, LanguageText(stream.GetLanguage()),
                                    std::to_string(stream.GetStreamPosition() - start),
                                    std::to_string(stream.GetPackedSize()), std::to_string(stream.GetUnpackedSize()),
                                    stream.GetUnpackedSize() != stream.GetPackedSize() ? "zlib" : "raw"});
                }
            }
        }
        PrintTable(m_out, rows);
        if (overlay.TrailingSize() != 0) m_out << overlay.TrailingSize() << " bytes after the overlay (ignored)\n";
    } catch (const LBaseException& failure) {
        m_err << "overlay-pack: " << path << ": " << ReaderFailureText(failure) << '\n';
        return Refused;
    }
    return Success;
}

int OverlayPackCommand::Extract(const std::vector<std::string>& arguments)
{
    std::vector<std::string> positional;
    bool skipTime = false;
    for (const std::string& argument : arguments) {
        if (argument == "--skip-time") {
            skipTime = true;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 5) return Usage("extract needs FILE NAME PLATFORM LANGUAGE OUT");
    const std::string& path = positional[0];
    uint32_t platform = 0;
    uint32_t language = 0;
    if (positional[1].empty()) return Usage("extract needs a NAME");
    if (!ParseCode(positional[2], &platform)) return Usage("PLATFORM must be x86, x64 or a number: " + positional[2]);
    if (!ParseCode(positional[3], &language) || positional[3] == "x86" || positional[3] == "x64") {
        return Usage("LANGUAGE must be a number: " + positional[3]);
    }
    const std::vector<uint8_t> file = ReadWholeFile(path);
    if (file.empty()) {
        m_err << "overlay-pack: " << path << ": the file is empty\n";
        return Refused;
    }
    std::vector<uint8_t> stream;
    try {
        const HostFileOverlay overlay(file);
        stream = overlay.Read(Utf8ToUtf16(positional[1]), platform, language);
    } catch (const LBaseException& failure) {
        m_err << "overlay-pack: " << path << ": " << ReaderFailureText(failure) << '\n';
        return Refused;
    }
    size_t skip = 0;
    if (skipTime) {
        if (stream.size() < 8) {
            m_err << "overlay-pack: " << path << ": the entry has " << stream.size()
                  << " bytes, fewer than its 8-byte file time\n";
            return Refused;
        }
        skip = 8;
    }
    WriteFileReplacing(positional[4], {{stream.data() + skip, stream.size() - skip}}, 0644);
    m_out << "overlay-pack: wrote " << positional[4] << ": " << (stream.size() - skip) << " bytes\n";
    return Success;
}

int OverlayPackCommand::Verify(const std::vector<std::string>& arguments)
{
    std::string path, keyPath;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--pubkey") {
            if (i + 1 == arguments.size()) return Usage("--pubkey needs a key file");
            keyPath = arguments[++i];
        } else if (path.empty() && arguments[i].compare(0, 2, "--") != 0) {
            path = arguments[i];
        } else {
            return Usage("verify needs FILE --pubkey KEY, not '" + arguments[i] + "'");
        }
    }
    if (path.empty() || keyPath.empty()) return Usage("verify needs FILE --pubkey KEY");
    ImageSign::RsaKeyComponents key;
    try {
        key = ImageSign::ReadKeyFile(keyPath);
    } catch (const std::runtime_error& error) {
        m_err << "overlay-pack: " << error.what() << '\n';
        return Refused;
    }
    const std::vector<uint8_t> file = ReadWholeFile(path);
    if (file.empty()) {
        m_err << "overlay-pack: " << path << ": the file is empty\n";
        return Refused;
    }
    const PayloadVerifier verifier(file, key);
    std::vector<EntryVerdict> verdicts;
    try {
        verdicts = verifier.VerifyEntries();
    } catch (const LBaseException& failure) {
        m_err << "overlay-pack: " << path << ": " << ReaderFailureText(failure) << '\n';
        return Refused;
    }
    EntryVerdict keyVerdict;
    keyVerdict.entry = "key";
    keyVerdict.passed = verifier.EmbedsKey();
    keyVerdict.text = keyVerdict.passed ? "the installer embeds the key of " + keyPath
                          : "the installer does not embed the key of " + keyPath +
                                ": it checks the synchronization driver with another key";
    verdicts.push_back(keyVerdict);

    size_t width = 0;
    size_t failed = 0;
    for (const EntryVerdict& verdict : verdicts) width = std::max(width, verdict.entry.size());
    for (const EntryVerdict& verdict : verdicts) {
        m_out << (verdict.passed ? "ok      " : "FAILED  ") << verdict.entry
              << std::string(width - verdict.entry.size() + 2, ' ') << verdict.text << '\n';
        if (!verdict.passed) ++failed;
    }
    if (failed != 0) {
        m_err << "overlay-pack: " << path << ": " << failed << " of " << verdicts.size()
              << " checks failed; the installer would not accept its payload as current\n";
        return Refused;
    }
    m_out << "overlay-pack: " << path << ": all " << verdicts.size() << " checks passed\n";
    return Success;
}

} // namespace OverlayPack
