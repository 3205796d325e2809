// One line literal per check, chosen by the macro that the check defines.
// Every literal but the first is faulty and must stop the build, with the
// reason the line writer gives for it.
#include "line_writer.h"

#include <cstdint>

namespace sys2txt {

void write_checked_line(text_file& out, const word& w, const dword& d, const sbyte& b, const text_run& t)
{
#if defined(CHECK_WELL_FORMED)
    // The harness itself: a literal that matches its values compiles.
    write_line(out, "%s %x %x %lx\r\n", t, w, b, d);
    write_line(out, "%x %lx\r\n", std::uint16_t{1}, std::uint32_t{2});
#elif defined(CHECK_DWORD_TO_X)
    write_line(out, "%x\r\n", d);
#elif defined(CHECK_WORD_TO_LX)
    write_line(out, "%lx\r\n", w);
#elif defined(CHECK_SBYTE_TO_S)
    write_line(out, "%s\r\n", b);
#elif defined(CHECK_TEXT_TO_X)
    write_line(out, "%x\r\n", t);
#elif defined(CHECK_MISSING_VALUE)
    write_line(out, "%x %x\r\n", w);
#elif defined(CHECK_EXTRA_VALUE)
    write_line(out, "%x\r\n", w, b);
#elif defined(CHECK_NO_CR_LF)
    write_line(out, "%x\n", w);
#elif defined(CHECK_LF_CR)
    write_line(out, "%x\n\r", w);
#elif defined(CHECK_UNKNOWN_CONVERSION)
    write_line(out, "%d\r\n", w);
#elif defined(CHECK_PAIR_LITERAL_WITH_DWORD)
    write_pairs(out, "%x %lx\r\n", pair_table{});
#else
#error "no check chosen"
#endif
    static_cast<void>(w);
    static_cast<void>(d);
    static_cast<void>(b);
    static_cast<void>(t);
}

}  // namespace sys2txt
