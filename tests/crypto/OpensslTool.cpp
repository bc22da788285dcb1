#include "OpensslTool.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "crypto/DigiSign3.h"

namespace CryptoTest {

namespace {

Bytes ParseHexBlock(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    std::size_t skip = 0;
    while (skip < out.size() && out[skip] == 0) ++skip;
    return Bytes(out.begin() + skip, out.end());
}

std::string PssOptions(int saltLength, const std::string& mgf1)
{
    return " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" + std::to_string(saltLength) +
           " -sigopt rsa_mgf1_md:" + mgf1;
}

}  // namespace

OpensslTool::OpensslTool()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-crypto-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    m_folder = buffer.data();
}

OpensslTool::~OpensslTool()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string OpensslTool::Path(const std::string& name) const
{
    return m_folder + "/" + name;
}

bool OpensslTool::Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string OpensslTool::Capture(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
    pclose(pipe);
    return output;
}

RsaKey OpensslTool::LoadKey(const std::string& name)
{
    RsaKey key;
    key.privatePem = std::string(QM_CRYPTO_DATA_DIR) + "/" + name + ".pem";
    key.publicPem = Path(name + ".pub.pem");
    if (!Run("openssl pkey -in '" + key.privatePem + "' -pubout -out '" + key.publicPem + "'")) {
        throw std::runtime_error("cannot read test key " + key.privatePem);
    }
    const std::string text = Capture("openssl pkey -in '" + key.privatePem + "' -text -noout");
    static const char* const labels[8] = {"modulus:",  "publicExponent:", "privateExponent:", "prime1:",
                                          "prime2:",   "exponent1:",      "exponent2:",       "coefficient:"};
    for (int i = 0; i < 8; ++i) {
        const std::size_t at = text.find(std::string("\n") + labels[i]);
        if (at == std::string::npos) throw std::runtime_error("no component " + std::string(labels[i]));
        std::size_t start = at + 1 + std::string(labels[i]).size();
        std::size_t end = text.find_first_of("\n", start);
        if (i == 1) {
            // "publicExponent: 65537 (0x10001)"
            const std::size_t hex = text.find("(0x", start);
            key.components[i] = ParseHexBlock("0" + text.substr(hex + 3, text.find(')', hex) - hex - 3));
            continue;
        }
        // Indented continuation lines hold the value.
        std::string block;
        while (end != std::string::npos && end + 1 < text.size() && text[end + 1] == ' ') {
            const std::size_t next = text.find('\n', end + 1);
            block += text.substr(end + 1, next - end - 1);
            end = next;
        }
        key.components[i] = ParseHexBlock(block);
    }
    const std::size_t bitsAt = text.find('(');
    key.bits = static_cast<unsigned int>(std::stoul(text.substr(bitsAt + 1)));
    return key;
}

Bytes OpensslTool::SignPss(const RsaKey& key, const Bytes& message, int saltLength, const std::string& mgf1)
{
    const std::string id = std::to_string(++m_counter);
    WriteFile(Path("m" + id), message);
    if (!Run("openssl dgst -sha512 -sign '" + key.privatePem + "'" + PssOptions(saltLength, mgf1) + " -out '" +
             Path("s" + id) + "' '" + Path("m" + id) + "'")) {
        return Bytes();
    }
    return ReadFile(Path("s" + id));
}

bool OpensslTool::VerifyPss(const RsaKey& key, const Bytes& message, const Bytes& signature, int saltLength,
                            const std::string& mgf1)
{
    const std::string id = std::to_string(++m_counter);
    WriteFile(Path("m" + id), message);
    WriteFile(Path("s" + id), signature);
    return Run("openssl dgst -sha512 -verify '" + key.publicPem + "'" + PssOptions(saltLength, mgf1) +
               " -signature '" + Path("s" + id) + "' '" + Path("m" + id) + "'");
}

Bytes OpensslTool::RawPrivate(const RsaKey& key, const Bytes& value)
{
    const std::string id = std::to_string(++m_counter);
    WriteFile(Path("r" + id), value);
    if (!Run("openssl pkeyutl -decrypt -inkey '" + key.privatePem + "' -pkeyopt rsa_padding_mode:none -in '" +
             Path("r" + id) + "' -out '" + Path("o" + id) + "'")) {
        return Bytes();
    }
    return ReadFile(Path("o" + id));
}

Bytes OpensslTool::RawPublic(const RsaKey& key, const Bytes& value)
{
    const std::string id = std::to_string(++m_counter);
    WriteFile(Path("r" + id), value);
    if (!Run("openssl pkeyutl -verifyrecover -pubin -inkey '" + key.publicPem +
             "' -pkeyopt rsa_padding_mode:none -in '" + Path("r" + id) + "' -out '" + Path("o" + id) + "'")) {
        return Bytes();
    }
    return ReadFile(Path("o" + id));
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(std::size_t length, unsigned int seed)
{
    std::mt19937 generator(seed);
    Bytes out(length);
    for (auto& b : out) b = static_cast<unsigned char>(generator());
    return out;
}

LBuffer ToBuffer(const Bytes& bytes)
{
    return LBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

Bytes ToBytes(const LBuffer& buffer)
{
    const unsigned char* p = buffer.Data();
    return p ? Bytes(p, p + buffer.Size()) : Bytes();
}

LBuffer LittleEndianComponent(const Bytes& bigEndian, unsigned int size)
{
    Bytes out(size, 0);
    for (std::size_t i = 0; i < bigEndian.size() && i < size; ++i) {
        out[i] = bigEndian[bigEndian.size() - 1 - i];
    }
    return ToBuffer(out);
}

LPtrRef<LCommon::Crypto::SignatureAlgorithm> MakeAlgorithm(const RsaKey& key, const Bytes& salt, bool withPrivate)
{
    const unsigned int k = key.Size();
    LBuffer parts[8];
    for (int i = 0; i < 8; ++i) {
        if (i < 2 || withPrivate) parts[i] = LittleEndianComponent(key.components[i], k);
    }
    return LPtrRef<LCommon::Crypto::SignatureAlgorithm>(new LCommon::Crypto::DigiSign3(
        key.bits, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7], ToBuffer(salt)));
}

}  // namespace CryptoTest
