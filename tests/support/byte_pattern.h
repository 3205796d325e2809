// Test bytes for the text file stream.
#pragma once

#include <cstddef>
#include <string>

namespace sys2txt::testing {

// Bytes that repeat every 253, with no NUL: a write-out that is lost, doubled
// or put in the wrong place shows in the contents, since 512 is no multiple
// of 253.
inline std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 253 + 1);
    }
    return bytes;
}

}  // namespace sys2txt::testing
