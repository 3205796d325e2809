// The command line of sys2txt-folders.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace folders {

struct Options {
  unsigned jobs = 0;  // 0: as many as processors()
  std::optional<std::chrono::seconds> time_limit;
  std::vector<std::string> roots;  // never empty: "." when none is given
  bool help = false;
};

// The options, or the usage error that ARGS make.
struct Parsed {
  Options options;
  std::string error;
};
Parsed parse_options(const std::vector<std::string>& args);

// What --help prints.
extern const char* const usage_text;

}  // namespace folders
