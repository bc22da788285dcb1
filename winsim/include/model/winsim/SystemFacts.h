// Facts about the simulated computer and its Windows installation.
#pragma once

#include <set>
#include <string>

namespace winsim {

// Values as Windows reports them in SYSTEM_INFO::wProcessorArchitecture.
enum class ProcessorArchitecture : unsigned short {
    X86 = 0,
    Ia64 = 6,
    X64 = 9,
};

// Values as Windows reports them in OSVERSIONINFO::dwPlatformId.
enum class PlatformId : unsigned int {
    Windows9x = 1,
    Nt = 2,
};

class SystemFacts {
public:
    ProcessorArchitecture architecture = ProcessorArchitecture::X64;
    unsigned int majorVersion = 6;
    unsigned int minorVersion = 1;
    unsigned int buildNumber = 7601;
    PlatformId platformId = PlatformId::Nt;
    // A standard user is denied HKLM writes, service creation and writes
    // to the system directories.
    bool isAdministrator = true;
    std::u16string windowsDirectory = u"C:\\Windows";

    // Older systems lack some late-bound functions: GetProcAddress answers
    // null for these names (case-sensitive, as export names are). A library's
    // file name in lower case (for example "setupapi.dll") marks the whole
    // library missing: LoadLibraryW fails with ERROR_MOD_NOT_FOUND.
    void SetFunctionLacking(const std::string& function, bool lacking = true);
    bool IsFunctionLacking(const std::string& function) const;
    // Every name marked lacking, in name order.
    const std::set<std::string>& LackingFunctions() const { return m_lackingFunctions; }
    // Marks the late-bound functions that the system of this platform and
    // version did not have yet as lacking, and the others as present; names
    // that are not late-bound functions of Windows keep their marks.
    void ApplyVersionDefaults();

    bool Is64BitArchitecture() const { return architecture != ProcessorArchitecture::X86; }
    // Vista (6.0) and later changed several documented behaviours.
    bool IsVistaOrLater() const { return platformId == PlatformId::Nt && majorVersion >= 6; }

private:
    std::set<std::string> m_lackingFunctions;
};

}  // namespace winsim
