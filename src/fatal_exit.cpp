// The one way a failure ends the run.
#include "file_services.h"
#include "run.h"
#include "text_file.h"

#include <cstdlib>

namespace sys2txt {

void fatal_exit(std::string_view message)
{
    // The message first, so that it is on standard error even when writing
    // out the open text file hangs or fails.
    os().write_error(message);
    if (text_file* const open = text_file::open_one(); open != nullptr) {
        open->abandon();
    }
    os().end_process(status_failed);
    // end_process does not return; a call made through a virtual can't promise that itself.
    // cppcheck-suppress unreachableCode
    std::abort();
}

}  // namespace sys2txt
