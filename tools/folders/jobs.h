// Running sys2txt in the data folders found, several at a time, and the
// lines and count that tell how it went.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace folders {

struct Tally {
  std::size_t listed = 0;       // runs that ended, failed ones and those not run included
  std::size_t failed = 0;       // folders given a line
  std::size_t not_reached = 0;  // folders never started
  int interrupt = 0;            // the signal that stopped the job, 0 when none did
  bool output_closed = false;   // standard output could not be written
};

// Runs RUNNER's program in each of FOLDERS, at most JOBS at a time, and
// prints each failed folder's line in the order of FOLDERS, whatever order
// the runs end in. A folder whose data files include a FIFO or a device is
// not run. After an interrupt or a failed write to standard output, no
// further folder is started and those running are seen to their end.
Tally run_folders(Runner& runner, const std::vector<std::string>& folders, unsigned jobs,
                  std::optional<std::chrono::seconds> time_limit);

}  // namespace folders
