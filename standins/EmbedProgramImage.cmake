# Writes a C++ source that holds the file INPUT as the bytes that
# Standins::HostProgramImage() answers. Run with cmake -P.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
# 0x.., pairs, 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name}; do not edit.
#include \"HostProgramImage.h\"

namespace {
const unsigned char kImage[${size}] = {
${bytes}
};
}  // namespace

namespace Standins {

const std::vector<unsigned char>& HostProgramImage()
{
    static const std::vector<unsigned char> image(kImage, kImage + sizeof(kImage));
    return image;
}

}  // namespace Standins
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
