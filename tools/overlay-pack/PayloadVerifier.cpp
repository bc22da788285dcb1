#include "PayloadVerifier.h"

#include <windows.h>

#include <winsim/Machine.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <typeinfo>
#include <utility>

#include "HostFileOverlay.h"
#include "OverlayFormat.h"
#include "Utf8.h"
#include "app/ComponentContainers.h"
#include "app/DriverInstaller.h"
#include "base/LBaseException.h"
#include "base/LMessageException.h"
#include "base/LUnicodeStringException.h"
#include "base/TextBoundary.h"
#include "base/TypeName.h"
#include "crypto/CryptoException.h"
#include "crypto/PeContainer.h"
#include "crypto/PeSignatureValidator.h"
#include "drivermanagement/BaseDriverModule.h"
#include "drivermanagement/BaseSystemModule.h"
#include "system/Library.h"
#include "system/OsVersion.h"

namespace OverlayPack {

using DriverManagement::BaseBinaryContainer;
using DriverManagement::BaseModuleContainer;
using DriverManagement::BasePeModule;
using DriverManagement::BasePeModuleContainer;
using LCommon::System::Manager;

namespace {

const char16_t kInstallerPath[] = u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe";

// One rule of a component's container, the others answering "any": the
// installer's module check with it tells whether the file meets that rule.
class SingleRuleContainer : public virtual BasePeModuleContainer {
public:
    enum Rule { VersionResource, Build, Version, Machine, OsVersion };

    SingleRuleContainer(LPtrRef<BasePeModuleContainer> real, Rule rule) : m_real(std::move(real)), m_rule(rule) {}

    LBuffer GetBody() override { return m_real->GetBody(); }
    unsigned long long GetTime() override { return m_real->GetTime(); }
    unsigned int GetBuildType() override { return m_rule == Build ? m_real->GetBuildType() : unsigned(BuildAny); }
    unsigned long long GetVersion() override { return m_rule == Version ? m_real->GetVersion() : AnyVersion; }
    Manager::MachineType GetTargetMachineType() override
    {
        return m_rule == Machine ? m_real->GetTargetMachineType() : Manager::MachineUnknown;
    }
    unsigned long long GetTargetOsVersion() override
    {
        return m_rule == OsVersion ? m_real->GetTargetOsVersion() : AnyVersion;
    }

protected:
    ~SingleRuleContainer() override {}

private:
    LPtrRef<BasePeModuleContainer> m_real;
    Rule m_rule;
};

struct Component {
    const char* name;
    bool driver;  // in the drivers directory, else the system directory
    bool signedImage;
    std::function<BasePeModuleContainer*()> create;
};

// The installer's three components, with its own containers.
const std::vector<Component>& Components()
{
    using namespace DriverManagement::ProjectSpecific;
    static const std::vector<Component> components = {
        {"tc4ohrxe", false, false, [] { return new RemovalService02Container(); }},
        {"tg5ohrxe", true, true, [] { return new SyncDriver07Container(); }},
        {"tv8ohrxe", true, false, [] { return new EnvDriver03Container(); }},
    };
    return components;
}

std::string VersionText(unsigned long long version)
{
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF) + "." +
           std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

std::string OsText(unsigned long long version)
{
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF);
}

std::string MachineText(Manager::MachineType machine)
{
    switch (machine) {
    case Manager::MachineX86:
        return "x86";
    case Manager::MachineX64:
        return "x64";
    case Manager::MachineIa64:
        return "ia64";
    default:
        return "an unknown machine";
    }
}

std::string BuildText(unsigned int type)
{
    static const char* const names[] = {"any", "debug", "private", "special", "release"};
    return type < 5 ? names[type] : "unknown";
}

// The deployed file's facts, read for the messages only (the rules above judge).
struct ImageFacts {
    bool hasVersion = false;
    unsigned long long version = 0;
    unsigned int buildType = 0;
    bool hasHeader = false;
    Manager::MachineType machine = Manager::MachineUnknown;
    unsigned long long osVersion = 0;
};

ImageFacts ReadFacts(const LUnicodeString& path, const LBuffer& body)
{
    ImageFacts facts;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(ApiText(path.Data()), &handle);
    if (size != 0) {
        std::vector<unsigned char> info(size);
        LPVOID value = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoW(ApiText(path.Data()), handle, size, info.data()) &&
            VerQueryValueA(info.data(), "\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
            VS_FIXEDFILEINFO fixed;
            std::memcpy(&fixed, value, sizeof(fixed));
            facts.hasVersion = true;
            facts.version = (static_cast<unsigned long long>(fixed.dwFileVersionMS) << 32) | fixed.dwFileVersionLS;
            facts.buildType = DriverManagement::BaseModule::BuildTypeOfFileFlags(fixed.dwFileFlags);
        }
    }
    try {
        using LCommon::Crypto::LiveImageSigning2::PeContainer;
        const unsigned char* header = PeContainer::GetFileHeader(body.Data(), body.Size());
        const unsigned char* optional = PeContainer::IsPePlus(body.Data(), body.Size())
                                            ? PeContainer::GetOptionalHeader64(body.Data(), body.Size())
                                            : PeContainer::GetOptionalHeader32(body.Data(), body.Size());
        const unsigned int machine = header[0] | (header[1] << 8);
        facts.machine = machine == 0x014C   ? Manager::MachineX86
                        : machine == 0x8664 ? Manager::MachineX64
                        : machine == 0x0200 ? Manager::MachineIa64
                                            : Manager::MachineUnknown;
        facts.osVersion = (static_cast<unsigned long long>(optional[40] | (optional[41] << 8)) << 48) |
                          (static_cast<unsigned long long>(optional[42] | (optional[43] << 8)) << 32);
        facts.hasHeader = true;
    } catch (const LBaseException&) {
        // Not an image the signature code reads; the module rules say what is wrong.
    }
    return facts;
}

// The first message along the chain of causes (the overlay's "Overlay
// platform not found", say), else the failure's class and location.
std::string Describe(const LBaseException& failure)
{
    for (const LBaseException* e = &failure; e; e = e->GetCause()) {
        if (dynamic_cast<const LUnicodeStringException*>(e)) return ReaderFailureText(*e);
        if (const auto* message = dynamic_cast<const LMessageException*>(e)) {
            std::ostringstream text;
            text << message->GetMessage();
            return text.str();
        }
    }
    char type[256];
    if (GetReadableTypeName(typeid(failure), type, sizeof type) >= sizeof type) type[0] = '\0';
    return std::string(type) + " (location " + std::to_string(failure.GetLine()) + ")";
}

// The library started on a simulated machine of one type, whose program file
// is the installer, and the installer object bound to it; undone in reverse.
class InstallerOnMachine {
public:
    InstallerOnMachine(winsim::Machine& machine, const std::vector<uint8_t>& installer, bool x64)
        : m_current(machine)
    {
        machine.facts.architecture = x64 ? winsim::ProcessorArchitecture::X64 : winsim::ProcessorArchitecture::X86;
        machine.facts.majorVersion = 5;
        machine.facts.minorVersion = x64 ? 2 : 1;
        machine.facts.buildNumber = x64 ? 3790 : 2600;
        machine.facts.ApplyVersionDefaults();
        machine.process.bitness = x64 ? 64 : 32;
        machine.process.SetModulePath(kInstallerPath);
        machine.files.MakeFile(kInstallerPath, std::vector<unsigned char>(installer.begin(), installer.end()));
        LCommon::ResetOsVersionProbe();
        LibraryInitialize(1);
        try {
            DriverInstaller::CreateInstance();
        } catch (...) {
            LibraryTerminate();
            throw;
        }
    }
    ~InstallerOnMachine()
    {
        DriverInstaller::DeleteInstance();
        LibraryTerminate();
    }
    InstallerOnMachine(const InstallerOnMachine&) = delete;
    InstallerOnMachine& operator=(const InstallerOnMachine&) = delete;

private:
    winsim::ScopedMachine m_current;
};

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

PayloadVerifier::PayloadVerifier(std::vector<uint8_t> installer, ImageSign::RsaKeyComponents publicKey)
    : m_installer(std::move(installer)), m_key(std::move(publicKey))
{
}

std::vector<EntryVerdict> PayloadVerifier::VerifyMachine(bool x64) const
{
    std::vector<EntryVerdict> verdicts;
    winsim::Machine machine;
    InstallerOnMachine running(machine, m_installer, x64);
    const std::string arch = x64 ? "x64" : "x86";
    for (const Component& component : Components()) {
        EntryVerdict verdict;
        verdict.entry = arch + " " + component.name;
        LPtrRef<BasePeModuleContainer> container(component.create());
        const LUnicodeString fileName(Utf8ToUtf16(std::string(component.name) + (component.driver ? ".sys" : ".exe")).c_str());
        auto moduleFor = [&](LPtrRef<BasePeModuleContainer> source) -> LPtrRef<BasePeModule> {
            if (component.driver) return LPtrRef<BasePeModule>(new DriverManagement::BaseDriverModule(fileName, source));
            return LPtrRef<BasePeModule>(new DriverManagement::BaseSystemModule(fileName, source));
        };
        LPtrRef<BasePeModule> module = moduleFor(container);
        LBuffer body;
        try {
            // As an install deploys it: the container reads the entry, the file object writes it.
            body = container->GetBody();
            module->Deploy();
        } catch (const BaseBinaryContainer::BinaryNotFoundException& failure) {
            verdict.text = "no payload entry for it (" + Describe(failure) +
                           "); the installer stops with -200 on an " + arch + " machine";
            verdicts.push_back(verdict);
            continue;
        } catch (const BaseBinaryContainer::InvalidBinaryException&) {
            verdict.text = "the entry holds no file after its 8-byte time; the installer stops with -200";
            verdicts.push_back(verdict);
            continue;
        }

        const LUnicodeString path = module->GetFilePathName();
        const ImageFacts facts = ReadFacts(path, body);
        std::vector<std::string> problems;
        auto meets = [&](SingleRuleContainer::Rule rule) {
            LPtrRef<BasePeModuleContainer> single(new SingleRuleContainer(container, rule));
            return moduleFor(single)->IsInstalledUpToDate() != 0;
        };
        if (!meets(SingleRuleContainer::VersionResource)) {
            problems.push_back("no readable version resource, or not a PE image the installer reads");
        } else {
            if (!meets(SingleRuleContainer::Build)) {
                problems.push_back(BuildText(facts.buildType) + " build, the installer wants a " +
                                   BuildText(container->GetBuildType()) + " build");
            }
            // The installer leaves a newer file in place; a payload whose
            // version differs from its container's is a packing mistake either way.
            const unsigned long long wanted = container->GetVersion();
            if (!meets(SingleRuleContainer::Version) ||
                (wanted != BaseModuleContainer::AnyVersion && facts.version != wanted)) {
                problems.push_back("version " + VersionText(facts.version) + ", the installer wants " +
                                   VersionText(wanted));
            }
            if (!meets(SingleRuleContainer::Machine)) {
                problems.push_back("image for " + (facts.hasHeader ? MachineText(facts.machine) : "?") +
                                   ", the installer wants " + MachineText(container->GetTargetMachineType()));
            }
            if (!meets(SingleRuleContainer::OsVersion)) {
                problems.push_back("linked for Windows " + (facts.hasHeader ? OsText(facts.osVersion) : "?") +
                                   ", the installer wants " + OsText(container->GetTargetOsVersion()));
            }
        }
        // The verdict of the installer's full rule, so that nothing it
        // checks goes unreported.
        if (module->IsInstalledUpToDate() == 0 && problems.empty()) {
            problems.push_back("the installer does not take the deployed file as current");
        }

        std::string signature;
        if (component.signedImage) {
            try {
                LCommon::Crypto::LiveImageSigning2::PeSignatureValidator validator(
                    ImageSign::MakeAlgorithm(m_key, true, std::vector<uint8_t>(64, 0)), path);
                if (validator.GetResult() != 0) {
                    signature = ", signature valid";
                } else {
                    problems.push_back("signature does not verify with the given key");
                }
            } catch (const LCommon::Crypto::CryptoException& failure) {
                problems.push_back("signature cannot be checked: " + Describe(failure));
            }
        }

        verdict.passed = problems.empty();
        if (verdict.passed) {
            verdict.text = "version " + VersionText(facts.version) + ", " + BuildText(facts.buildType) + " build, " +
                           MachineText(facts.machine) + " image for Windows " + OsText(facts.osVersion) + signature;
        } else {
            verdict.text = Join(problems);
        }
        verdicts.push_back(verdict);
    }
    return verdicts;
}

std::vector<EntryVerdict> PayloadVerifier::VerifyEntries() const
{
    std::vector<EntryVerdict> verdicts = VerifyMachine(false);
    const std::vector<EntryVerdict> x64 = VerifyMachine(true);
    verdicts.insert(verdicts.end(), x64.begin(), x64.end());

    // Entries that none of those lookups can reach: never installed.
    const HostFileOverlay overlay(m_installer);
    const OverlayContent::NameArray& names = overlay.Content().GetNames();
    for (unsigned int n = 0; n < names.Length(); ++n) {
        const LUnicodeString& text = names[n]->GetName();
        const std::string name = Utf16ToUtf8(std::u16string(text.Data() ? text.Data() : u"", text.Length()));
        const bool component = std::any_of(Components().begin(), Components().end(),
                                           [&](const Component& c) { return name == c.name; });
        const NameOverlay::PlatformArray& platforms = names[n]->GetPlatforms();
        for (unsigned int p = 0; p < platforms.Length(); ++p) {
            const unsigned int platform = platforms[p]->GetPlatform();
            const PlatformOverlay::LanguageArray& languages = platforms[p]->GetLanguages();
            for (unsigned int l = 0; l < languages.Length(); ++l) {
                const unsigned int language = languages[l]->GetLanguage();
                const bool read = component && (platform == PlatformX86 || platform == PlatformX64 ||
                                                 platform == WildcardCode) &&
                                  (language == 0 || language == WildcardCode);
                if (read) continue;
                EntryVerdict verdict;
                verdict.entry = name + " platform " + PlatformText(platform) + " language " + LanguageText(language);
                verdict.text = component ? "the installer never reads this platform or language"
                                         : "no component of the installer has this name";
                verdicts.push_back(verdict);
            }
        }
    }
    return verdicts;
}

bool PayloadVerifier::EmbedsKey() const
{
    const std::vector<uint8_t>& modulus = m_key.components[0];
    if (modulus.empty() || modulus.size() > 256) return false;
    // As the build embeds it: 256 bytes, least significant first.
    std::vector<uint8_t> embedded(256, 0);
    std::reverse_copy(modulus.begin(), modulus.end(), embedded.begin());
    uint64_t end = m_installer.size();
    try {
        const HostFileOverlay overlay(m_installer);
        end = overlay.Content().GetOverlayStart();
    } catch (const LBaseException&) {
        // No overlay: the whole file is the program.
    }
    const auto last = m_installer.begin() + static_cast<std::ptrdiff_t>(end);
    return std::search(m_installer.begin(), last, embedded.begin(), embedded.end()) != last;
}

}  // namespace OverlayPack
