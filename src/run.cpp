// A run: the four conversions in their fixed order.
#include "run.h"

#include "file_services.h"

namespace sys2txt {

namespace {

// A text file that could not be written whole does not stop the run, but it
// is not passed over in silence either: the user learns which listing is
// short, and the exit status says that the run was not complete.
void check_written(int close_result, std::string_view message, int& status)
{
    if (close_result != 0) {
        os().write_error(message);
        status = status_unwritten;
    }
}

}  // namespace

int run_conversions()
{
    int status = status_complete;
    check_written(dump_hall(), "Cannot write hall.txt\r\n", status);
    check_written(dump_grp(), "Cannot write grp.txt\r\n", status);
    check_written(dump_room(), "Cannot write room.txt\r\n", status);
    check_written(dump_log(), "Cannot write log.txt\r\n", status);
    return status;
}

}  // namespace sys2txt
