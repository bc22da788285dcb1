#include "FileIo.h"

#include "OverlayPackError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OverlayPack {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    throw OverlayPackError("cannot " + what + " " + path + ": " + std::strerror(error));
}

// Closes the descriptor when the scope ends, whatever happens.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now, reporting the result: a late write error shows up here.
    int Close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

} // namespace

FileFacts StatRegularFile(const std::string& path)
{
    struct stat facts;
    if (::stat(path.c_str(), &facts) != 0) Fail("read", path, errno);
    if (!S_ISREG(facts.st_mode)) throw OverlayPackError("cannot read " + path + ": not a regular file");
    return {static_cast<uint64_t>(facts.st_size), static_cast<int64_t>(facts.st_mtim.tv_sec),
            static_cast<uint32_t>(facts.st_mtim.tv_nsec), static_cast<unsigned>(facts.st_mode & 07777)};
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) Fail("read", path, errno);
    struct stat facts;
    if (::fstat(file.Get(), &facts) != 0) Fail("read", path, errno);
    if (!S_ISREG(facts.st_mode)) throw OverlayPackError("cannot read " + path + ": not a regular file");
    std::vector<uint8_t> bytes(static_cast<size_t>(facts.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("read", path, errno);
        if (got == 0) throw OverlayPackError("cannot read " + path + ": it became shorter while being read");
        done += static_cast<size_t>(got);
    }
    return bytes;
}

void WriteFileReplacing(const std::string& path, const std::vector<std::pair<const uint8_t*, size_t>>& parts,
                        unsigned mode)
{
    std::string temporary = path + ".XXXXXX";
    Descriptor file(::mkstemp(&temporary[0]));
    if (file.Get() < 0) Fail("create a temporary file for", path, errno);
    try {
        if (::fchmod(file.Get(), mode) != 0) Fail("write", temporary, errno);
        for (const auto& part : parts) {
            size_t done = 0;
            while (done < part.second) {
                const ssize_t wrote = ::write(file.Get(), part.first + done, part.second - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote < 0) Fail("write", temporary, errno);
                done += static_cast<size_t>(wrote);
            }
        }
        if (::fsync(file.Get()) != 0) Fail("write", temporary, errno);
        if (file.Close() != 0) Fail("write", temporary, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("replace", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace OverlayPack
