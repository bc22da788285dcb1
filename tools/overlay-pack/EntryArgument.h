// One ENTRY argument of `overlay-pack append`: comma-separated items
//     name=TEXT,platform=x86|x64|any|N,language=any|N,file=PATH[,raw|zlib][,time=auto|N|YYYY-MM-DDTHH:MM:SSZ]
// in any order. A comma or backslash inside a value is written \, or \\.
// Numbers are decimal or 0x-prefixed hexadecimal. time= makes the entry a
// payload entry: the 8-byte file time goes before the file's bytes.
#pragma once

#include "OverlayFormat.h"

#include <cstdint>
#include <string>

namespace OverlayPack {

struct EntryArgument {
    enum class Time { None, FromFile, Given };

    std::u16string name;
    uint32_t platform = 0;
    uint32_t language = 0;
    std::string file;
    Storage storage = Storage::Raw;
    Time time = Time::None;
    uint64_t fileTime = 0; // with Time::Given

    // Throws OverlayPackError naming the first fault of the text.
    static EntryArgument Parse(const std::string& text);
};

} // namespace OverlayPack
