// The buffer of GetFileVersionInfoW: the version block, then room in which
// VerQueryValueA places the 8-bit forms of text values, so that the pointers
// it hands out stay valid as long as the buffer. The room is there only when
// the caller's buffer has the size GetFileVersionInfoSizeW answered: winsim
// remembers the size of each buffer it filled, and a signature right after
// the block says that the block there is still the one it wrote.
#pragma once

#include <cstddef>

#include <winsim/types.h>

#include "version/VersionBlocks.h"

namespace winsim {

// The buffer size to ask for a resource of `resourceSize` bytes: twice the
// resource and the signature.
DWORD VersionInfoSize(std::size_t resourceSize);

// After `copied` bytes of the resource were copied into a buffer of
// `capacity` bytes: a block cut short gets the root length of what was
// copied (walks stay inside the buffer), and a buffer with the full room
// gets the signature.
void PrepareVersionBlock(unsigned char* block, std::size_t copied, std::size_t capacity);

// Where the 8-bit form of a text value goes: half the value's offset into
// the room, so each value has its own place. Null for a buffer without the
// room, or one winsim did not fill.
char* AnsiTextPlace(unsigned char* block, const VersionNode& node);

}  // namespace winsim
