// image-sign: signs PE images with the installer's image-signature scheme and
// checks them.
//
//   image-sign sign --key KEY IMAGE        write the signature record into IMAGE's ".lisign2" section
//   image-sign verify --pubkey PUB IMAGE   print "valid" or "invalid"
//   image-sign prepare IMAGE               make a linker's output signable
//   image-sign digest IMAGE OUT            write the SHA-512 digest that a signature covers, for a
//                                          signer outside this program (a key in a vault)
//   image-sign attach --pubkey PUB --signature SIG IMAGE
//                                          write that signer's signature into the record once it
//                                          verifies with PUB
//   image-sign import-key KEY PUB          read `openssl pkey -text -noout` output from standard
//                                          input and write the private and public key files
//
// Exit codes: 0 done or valid, 1 invalid (attach: a signature that does not verify), 2 refused image
// or usage error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImagePreparer.h"
#include "ImageSigner.h"
#include "KeyFile.h"
#include "base/LBaseException.h"
#include "base/LMessageException.h"
#include "base/TypeName.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeValidator.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;

namespace {

const int kExitInvalid = 1;
const int kExitRefused = 2;

int Usage()
{
    std::cerr << "usage:\n"
                 "  image-sign sign --key KEY IMAGE\n"
                 "  image-sign verify --pubkey PUB IMAGE\n"
                 "  image-sign prepare IMAGE\n"
                 "  image-sign digest IMAGE OUT\n"
                 "  image-sign attach --pubkey PUB --signature SIG IMAGE\n"
                 "  openssl pkey -in key.pem -text -noout | image-sign import-key KEY PUB\n";
    return kExitRefused;
}

std::vector<std::uint8_t> ReadImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside the image and renamed over it, so a failed write leaves the image as it was.
void WriteImage(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string temporary = path + ".image-sign.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
}

std::vector<std::uint8_t> RandomSalt()
{
    std::random_device device;
    std::vector<std::uint8_t> salt(64);
    for (auto& byte : salt) byte = static_cast<std::uint8_t>(device());
    return salt;
}

std::string Describe(const LBaseException& e)
{
    char name[256];
    const std::size_t length = GetReadableTypeName(typeid(e), name, sizeof(name));
    std::ostringstream text;
    text << (length < sizeof(name) ? name : "exception") << " (location " << e.GetLine() << ")";
    if (const LMessageException* message = dynamic_cast<const LMessageException*>(&e)) {
        text << ": " << message->GetMessage();
    }
    text << " in " << (e.GetSignature() ? e.GetSignature() : "?");
    return text.str();
}

int Sign(const std::string& keyPath, const std::string& imagePath)
{
    const ImageSign::RsaKeyComponents key = ImageSign::ReadKeyFile(keyPath);
    if (!key.HasPrivatePart()) throw std::runtime_error(keyPath + " is a public key: signing needs the private key");
    std::vector<std::uint8_t> image = ReadImage(imagePath);
    ImageSign::SignImage(image, ImageSign::MakeAlgorithm(key, false, RandomSalt()));
    ImageSign::UpdateChecksum(image);
    WriteImage(imagePath, image);
    std::cout << "signed " << imagePath << "\n";
    return 0;
}

bool IsValid(const std::string& keyPath, const std::vector<std::uint8_t>& image)
{
    const ImageSign::RsaKeyComponents key = ImageSign::ReadKeyFile(keyPath);
    auto algorithm = ImageSign::MakeAlgorithm(key, true, std::vector<std::uint8_t>(64, 0));
    PeSignatureRawReader reader;
    const LBuffer record = reader.Read(image.data(), image.size(), algorithm->GetSignatureSize() + 8);
    PeValidator validator(algorithm, image.data(), image.size(), record);
    return validator.GetResult() == 1;
}

int Verify(const std::string& keyPath, const std::string& imagePath)
{
    const bool valid = IsValid(keyPath, ReadImage(imagePath));
    std::cout << (valid ? "valid" : "invalid") << "\n";
    return valid ? 0 : kExitInvalid;
}

// The installer's key is 2048 bits (its configuration refuses others).
const std::uint64_t kSignatureSize = 256;

int Digest(const std::string& imagePath, const std::string& outPath)
{
    const std::vector<std::uint8_t> digest = ImageSign::DigestToSign(ReadImage(imagePath), kSignatureSize);
    WriteImage(outPath, digest);
    std::cout << "wrote the " << digest.size() << "-byte SHA-512 digest of " << imagePath << " to " << outPath << "\n";
    return 0;
}

int Attach(const std::string& keyPath, const std::string& signaturePath, const std::string& imagePath)
{
    const std::vector<std::uint8_t> signature = ReadImage(signaturePath);
    if (signature.size() != kSignatureSize) {
        throw std::runtime_error(signaturePath + " holds " + std::to_string(signature.size()) +
                                 " bytes; a signature of the installer's 2048-bit key has " +
                                 std::to_string(kSignatureSize));
    }
    std::vector<std::uint8_t> image = ReadImage(imagePath);
    ImageSign::AttachSignature(image, signature);
    // Checked before anything is written: a signature of another key, of
    // another digest or with other PSS options leaves the image as it was.
    if (!IsValid(keyPath, image)) {
        std::cerr << "image-sign: the signature in " << signaturePath << " does not verify with " << keyPath
                  << " over " << imagePath
                  << " (another key, a digest of another image, or PSS options other than SHA-512, MGF1-SHA1,"
                     " salt 64); the image is unchanged\n";
        return kExitInvalid;
    }
    ImageSign::UpdateChecksum(image);
    WriteImage(imagePath, image);
    std::cout << "attached the signature to " << imagePath << "\n";
    return 0;
}

int Prepare(const std::string& imagePath)
{
    std::vector<std::uint8_t> image = ReadImage(imagePath);
    // Room for a 2048-bit signature and the image base.
    const std::vector<std::string> changes = ImageSign::PrepareImage(image, 256 + 8);
    for (const std::string& change : changes) std::cout << change << "\n";
    if (!changes.empty()) {
        ImageSign::UpdateChecksum(image);
        WriteImage(imagePath, image);
    }
    std::cout << imagePath << (changes.empty() ? ": already signable\n" : ": prepared\n");
    return 0;
}

int ImportKey(const std::string& privatePath, const std::string& publicPath)
{
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const ImageSign::RsaKeyComponents key = ImageSign::ParseOpensslText(text);
    ImageSign::WriteKeyFile(privatePath, key, false);
    ImageSign::WriteKeyFile(publicPath, key, true);
    std::cout << "wrote " << key.Bits() << "-bit key to " << privatePath << " and " << publicPath << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "sign" && args[1] == "--key") return Sign(args[2], args[3]);
        if (args.size() == 4 && args[0] == "verify" && args[1] == "--pubkey") return Verify(args[2], args[3]);
        if (args.size() == 2 && args[0] == "prepare") return Prepare(args[1]);
        if (args.size() == 3 && args[0] == "import-key") return ImportKey(args[1], args[2]);
        if (args.size() == 3 && args[0] == "digest") return Digest(args[1], args[2]);
        if (args.size() == 6 && args[0] == "attach") {
            std::string keyPath, signaturePath;
            for (std::size_t i = 1; i + 1 < 5; i += 2) {
                if (args[i] == "--pubkey") keyPath = args[i + 1];
                if (args[i] == "--signature") signaturePath = args[i + 1];
            }
            if (!keyPath.empty() && !signaturePath.empty()) return Attach(keyPath, signaturePath, args[5]);
        }
        return Usage();
    } catch (const LBaseException& e) {
        std::cerr << "image-sign: refused: " << Describe(e) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "image-sign: " << e.what() << "\n";
    }
    return kExitRefused;
}
