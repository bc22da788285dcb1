#include "version/VersionQueryRoom.h"

#include <cstring>
#include <map>

namespace winsim {

namespace {

const unsigned char kSignature[4] = {'F', 'E', '2', 'X'};
const std::size_t kSignatureSize = sizeof(kSignature);

// The capacity of every buffer GetFileVersionInfoW filled, by address: the
// signature is looked for only where the buffer is known to reach.
std::map<const unsigned char*, std::size_t>& FilledBuffers()
{
    static std::map<const unsigned char*, std::size_t> buffers;
    return buffers;
}

std::size_t RoomNeeded(std::size_t blockLength)
{
    return blockLength * 2 + kSignatureSize;
}

}  // namespace

DWORD VersionInfoSize(std::size_t resourceSize)
{
    return static_cast<DWORD>(RoomNeeded(resourceSize));
}

void PrepareVersionBlock(unsigned char* block, std::size_t copied, std::size_t capacity)
{
    std::size_t length = VersionBlockLength(block);
    if (length > copied) {
        length = copied;
        block[0] = static_cast<unsigned char>(length);
        block[1] = static_cast<unsigned char>(length >> 8);
    }
    FilledBuffers()[block] = capacity;
    if (capacity >= RoomNeeded(length)) {
        std::memcpy(block + length, kSignature, kSignatureSize);
    }
}

char* AnsiTextPlace(unsigned char* block, const VersionNode& node)
{
    const auto filled = FilledBuffers().find(block);
    const std::size_t length = VersionBlockLength(block);
    if (filled == FilledBuffers().end() || filled->second < RoomNeeded(length) ||
        std::memcmp(block + length, kSignature, kSignatureSize) != 0) {
        return nullptr;
    }
    return reinterpret_cast<char*>(block + length + kSignatureSize + node.valueOffset / 2);
}

}  // namespace winsim
