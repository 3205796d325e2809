// One line literal per check, chosen by the macro that the check defines.
// Every literal but the first is faulty and must stop the build, with the
// reason the line writer gives for it.
#include "line_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sys2txt {

struct pair_bytes {
    static constexpr std::size_t size = 16;
};

void render_checked_line(unsigned char* memory, const word& w, const dword& d, const sbyte& b, const text_run& t)
{
    rendered_lines out{memory};
#if defined(CHECK_WELL_FORMED)
    // The harness itself: a literal that matches its values compiles.
    out("%s %x %x %lx\r\n", t, w, b, d);
    out("%x %lx\r\n", std::uint16_t{1}, std::uint32_t{2});
#elif defined(CHECK_DWORD_TO_X)
    out("%x\r\n", d);
#elif defined(CHECK_WORD_TO_LX)
    out("%lx\r\n", w);
#elif defined(CHECK_SBYTE_TO_S)
    out("%s\r\n", b);
#elif defined(CHECK_TEXT_TO_X)
    out("%x\r\n", t);
#elif defined(CHECK_MISSING_VALUE)
    out("%x %x\r\n", w);
#elif defined(CHECK_EXTRA_VALUE)
    out("%x\r\n", w, b);
#elif defined(CHECK_NO_CR_LF)
    out("%x\n", w);
#elif defined(CHECK_LF_CR)
    out("%x\n\r", w);
#elif defined(CHECK_UNKNOWN_CONVERSION)
    out("%d\r\n", w);
#elif defined(CHECK_PAIR_LITERAL_WITH_DWORD)
    list_pairs(out, "%x %lx\r\n", block<pair_bytes>{std::array<unsigned char, 16>{}}, place<pair_bytes, pair_table>{0});
#else
#error "no check chosen"
#endif
    static_cast<void>(w);
    static_cast<void>(d);
    static_cast<void>(b);
    static_cast<void>(t);
}

}  // namespace sys2txt
