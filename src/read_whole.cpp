// Reading a table or a record whole, however the file delivers it.
#include "data_files.h"

#include "file_services.h"

namespace sys2txt {

std::ptrdiff_t read_whole(int handle, std::span<unsigned char> block)
{
    // A pipe, a network or a FUSE file system may deliver fewer bytes than
    // were asked for although more are on their way: only a read that gives
    // nothing is the end of the file. On a regular file the first request
    // brings the whole block, or the rest of the file and then that end.
    std::size_t got = 0;
    while (got < block.size()) {
        const std::ptrdiff_t delivered = os().read(handle, block.data() + got, block.size() - got);
        if (delivered < 0) {
            return -1;
        }
        if (delivered == 0) {
            break;
        }
        got += static_cast<std::size_t>(delivered);
    }
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace sys2txt
