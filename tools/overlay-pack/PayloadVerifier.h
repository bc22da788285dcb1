// The pre-release check of a packed installer: every payload entry is read
// and judged by the installer's own code, on a simulated machine of each
// machine type the payload serves (x86, x64). The installer's component
// containers find the entry (its lookup, platform code and language), the
// installer's file object deploys it, and its module rules (version resource,
// build type, machine, OS version) and signature check judge the deployed
// file. What the installer would not accept as current, or would not find,
// fails the check: such an installer rewrites that component at every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyFile.h"

namespace OverlayPack {

struct EntryVerdict {
    // "x64 tg5ohrxe"; for an entry no lookup reads, its name, platform and language.
    std::string entry;
    bool passed = false;
    // What was found (passed) or every rule the entry breaks (failed).
    std::string text;
};

class PayloadVerifier {
public:
    // `installer` is the packed file; `publicKey` (n and e) is the key its
    // signature check should use.
    PayloadVerifier(std::vector<uint8_t> installer, ImageSign::RsaKeyComponents publicKey);

    // One verdict per component and machine, then one per entry that no
    // lookup reads. Throws what the overlay reader throws for a damaged
    // overlay (the installer could install nothing from it).
    std::vector<EntryVerdict> VerifyEntries() const;

    // Whether the installer's own code holds the key's modulus: a payload
    // signed with a key the installer does not embed fails at every run.
    // Looks at the bytes before the overlay only.
    bool EmbedsKey() const;

private:
    std::vector<EntryVerdict> VerifyMachine(bool x64) const;

    std::vector<uint8_t> m_installer;
    ImageSign::RsaKeyComponents m_key;
};

}  // namespace OverlayPack
