#include "KeyFile.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crypto/DigiSign3.h"

namespace ImageSign {

namespace {

std::vector<std::uint8_t> Strip(std::vector<std::uint8_t> bytes)
{
    std::size_t skip = 0;
    while (skip < bytes.size() && bytes[skip] == 0) ++skip;
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

// Hex digits of `text`, ignoring ':' and white space; false on any other character.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ':' && !std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    if (digits.empty()) return false;
    if (digits.size() % 2) digits = "0" + digits;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    out = Strip(out);
    return true;
}

LBuffer LittleEndian(const std::vector<std::uint8_t>& bigEndian, unsigned int size)
{
    if (bigEndian.empty()) return LBuffer();
    std::vector<std::uint8_t> out(size, 0);
    for (std::size_t i = 0; i < bigEndian.size() && i < size; ++i) out[i] = bigEndian[bigEndian.size() - 1 - i];
    return LBuffer(out.data(), size);
}

}  // namespace

std::uint64_t RsaKeyComponents::Bits() const
{
    const std::vector<std::uint8_t>& n = components[0];
    if (n.empty()) return 0;
    std::uint64_t bits = 8 * (n.size() - 1);
    for (unsigned int top = n[0]; top != 0; top >>= 1) ++bits;
    return bits;
}

RsaKeyComponents ReadKeyFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open key file " + path);
    RsaKeyComponents key;
    std::string line;
    int count = 0;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        if (count == 8) throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": more than 8 components");
        if (!ParseHex(line, key.components[count])) {
            throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": not a hexadecimal number");
        }
        ++count;
    }
    if (count != 2 && count != 8) {
        throw std::runtime_error(path + ": expected 2 (public) or 8 (private) components, found " +
                                 std::to_string(count));
    }
    return key;
}

void WriteKeyFile(const std::string& path, const RsaKeyComponents& key, bool publicOnly)
{
    static const char* const names[8] = {"n", "e", "d", "p", "q", "dP", "dQ", "qInv"};
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write key file " + path);
    out << "# RSA " << key.Bits() << "-bit " << (publicOnly ? "public" : "private")
        << " key for image-sign: one component per line, hexadecimal, most significant digit first\n";
    for (int i = 0; i < (publicOnly ? 2 : 8); ++i) {
        out << "# " << names[i] << "\n";
        static const char digits[] = "0123456789abcdef";
        for (std::uint8_t byte : key.components[i]) out << digits[byte >> 4] << digits[byte & 15];
        out << "\n";
    }
    if (!out) throw std::runtime_error("cannot write key file " + path);
}

RsaKeyComponents ParseOpensslText(const std::string& text)
{
    static const char* const labels[8] = {"modulus:", "publicExponent:", "privateExponent:", "prime1:",
                                          "prime2:",  "exponent1:",      "exponent2:",       "coefficient:"};
    RsaKeyComponents key;
    std::istringstream in(text);
    std::string line;
    int current = -1;
    std::string block;
    auto finish = [&]() {
        if (current >= 0 && !ParseHex(block, key.components[current])) {
            throw std::runtime_error(std::string("unreadable ") + labels[current]);
        }
        current = -1;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && std::isspace(static_cast<unsigned char>(line[0]))) {
            if (current >= 0) block += line;
            continue;
        }
        finish();
        for (int i = 0; i < 8; ++i) {
            const std::string label = labels[i];
            if (line.compare(0, label.size(), label) != 0) continue;
            const std::string rest = line.substr(label.size());
            const std::size_t hex = rest.find("(0x");
            if (hex != std::string::npos) {
                // "publicExponent: 65537 (0x10001)"
                if (!ParseHex(rest.substr(hex + 3, rest.find(')', hex) - hex - 3), key.components[i])) {
                    throw std::runtime_error(std::string("unreadable ") + label);
                }
            } else {
                current = i;
            }
        }
    }
    finish();
    for (int i = 0; i < 8; ++i) {
        if (key.components[i].empty()) {
            throw std::runtime_error(std::string("no ") + labels[i] +
                                     " in the input: expected the output of openssl pkey -text -noout for an RSA private key");
        }
    }
    return key;
}

LPtrRef<LCommon::Crypto::SignatureAlgorithm> MakeAlgorithm(const RsaKeyComponents& key, bool publicOnly,
                                                           const std::vector<std::uint8_t>& salt)
{
    const std::uint64_t bits = key.Bits();
    const unsigned int size = static_cast<unsigned int>((bits + 7) / 8);
    LBuffer parts[8];
    for (int i = 0; i < 8; ++i) {
        if (i < 2 || !publicOnly) parts[i] = LittleEndian(key.components[i], size);
    }
    return LPtrRef<LCommon::Crypto::SignatureAlgorithm>(new LCommon::Crypto::DigiSign3(
        bits, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7],
        LBuffer(salt.data(), static_cast<unsigned int>(salt.size()))));
}

}  // namespace ImageSign
