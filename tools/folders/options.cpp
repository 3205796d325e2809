/*
 * Turns the tool's arguments into Options or a usage error. The values of -j, --jobs and --timeout
 * are kept as text while the arguments are read and are checked only once all of them have been
 * seen, so a repeated option keeps its last value and only that value is judged. The first unknown
 * option, missing value or --help ends the reading, so "-h" placed before a bad option still gives
 * the help text.
 */
#include "options.h"

#include <string_view>

namespace folders {
namespace {

// VALUE as a number from 1 to MAX, written in decimal without a sign or
// leading zero; nothing when it is not one.
std::optional<unsigned> bounded_number(std::string_view value, unsigned max) {
  // Nine digits at most keeps the sum within a 32-bit unsigned (999999999), so the loop cannot
  // overflow; "0" and "012" fail here on their first digit.
  if (value.empty() || value.front() < '1' || value.front() > '9' || value.size() > 9) {
    return std::nullopt;
  }
  unsigned number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10U + static_cast<unsigned>(c - '0');
  }
  if (number > max) {
    return std::nullopt;
  }
  return number;
}

// These bounds must match the numbers written into the two error messages below.
constexpr unsigned max_jobs = 9999;
constexpr unsigned max_seconds = 999999;

}  // namespace

const char* const usage_text =
    "Usage: sys2txt-folders [-j N|--jobs N] [--timeout SECONDS] [ROOT...]\n"
    "Runs sys2txt in every folder under each ROOT (default: .) that holds an entry\n"
    "named hall.sys, N folders at a time (default: as many as nproc gives), each\n"
    "folder once, links to directories followed.\n"
    "Prints one line for each folder whose run failed, in the order the folders\n"
    "are found:\n"
    "  FOLDER: MESSAGES (status S)\n"
    "and last a count: \"N folders listed, M failed\". A FOLDER holding a control\n"
    "character, the characters \": \" or starting with $' is printed quoted as $'...'.\n"
    "A folder whose hall.sys, grp.sys, room.sys or log.sys is a FIFO or a device,\n"
    "or that cannot be entered, is not run (status 126).\n"
    "--timeout SECONDS stops a run that takes longer (status 124).\n"
    "The sys2txt run is $SYS2TXT if set, else the one beside sys2txt-folders, else\n"
    "the one on PATH.\n"
    "Exit status: 0 no folder failed, 1 some folder failed, 2 usage error, a ROOT\n"
    "that is not a directory, no sys2txt, or a tree that could not be searched\n"
    "whole; 128+N stopped by signal N (the count then adds \", K not reached\"),\n"
    "141 standard output closed (the running folders are finished, no more are\n"
    "started, and the count goes to standard error).\n";

Parsed parse_options(const std::vector<std::string>& args) {
  Parsed parsed;
  Options& options = parsed.options;
  std::optional<std::string_view> jobs;
  std::optional<std::string_view> seconds;
  bool roots_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is a root and not an option, and after "--" every argument is a root, even one
    // that begins with '-'.
    if (roots_only || arg == "-" || !arg.starts_with('-')) {
      options.roots.emplace_back(arg);
    } else if (arg == "--") {
      roots_only = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
      return parsed;
    } else if (arg == "-j" || arg == "--jobs" || arg == "--timeout") {
      // The value is the next argument whatever it is, so "-j -5" takes "-5" and then fails the
      // number check.
      if (i + 1 == args.size()) {
        parsed.error = std::string(arg) + (arg == "--timeout" ? " needs a number of seconds" : " needs a number of jobs");
        return parsed;
      }
      (arg == "--timeout" ? seconds : jobs) = args[++i];
    } else if (arg.starts_with("--jobs=")) {
      jobs = arg.substr(7);
    } else if (arg.starts_with("--timeout=")) {
      seconds = arg.substr(10);
    } else if (arg.starts_with("-j")) {
      jobs = arg.substr(2);
    } else {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    }
  }
  // Validated after the loop, so "-j 0 -j 3" gives 3 jobs with no error.
  if (jobs) {
    const std::optional<unsigned> number = bounded_number(*jobs, max_jobs);
    if (!number) {
      parsed.error = "the number of jobs must be from 1 to 9999, not '" + std::string(*jobs) + "'";
      return parsed;
    }
    options.jobs = *number;
  }
  if (seconds) {
    const std::optional<unsigned> number = bounded_number(*seconds, max_seconds);
    if (!number) {
      parsed.error = "the time limit must be from 1 to 999999 seconds, not '" + std::string(*seconds) + "'";
      return parsed;
    }
    options.time_limit = std::chrono::seconds(*number);
  }
  // This is where Options.roots receives its default, so it is never empty afterwards.
  if (options.roots.empty()) {
    options.roots.emplace_back(".");
  }
  return parsed;
}

}  // namespace folders
