// sys2txt-folders: runs sys2txt in every data folder (a directory holding
// hall.sys) under the given roots, several folders at a time, and prints one
// line for each folder whose run failed, then a count.
//
// Each run is started by this program itself in its folder, with the folder
// as its working directory: no shell, so no quoting of names, no cd and no
// CDPATH; its standard error comes back through a pipe, so the tool writes
// no file of its own anywhere.
#include "jobs.h"
#include "options.h"
#include "platform.h"
#include "report.h"
#include "walk.h"

namespace {

constexpr int status_failed = 1;
constexpr int status_trouble = 2;
constexpr int status_output_closed = 128 + 13;  // as SIGPIPE would end a writer

int usage_error(const std::string& message) {
  folders::write_err("sys2txt-folders: " + message + "\nTry 'sys2txt-folders --help'.\n");
  return status_trouble;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace folders;
  const std::vector<std::string> args = arguments(argc, argv);
  const Parsed parsed = parse_options(args);
  if (!parsed.error.empty()) {
    return usage_error(parsed.error);
  }
  const Options& options = parsed.options;
  if (options.help) {
    return write_out(usage_text) ? 0 : status_trouble;
  }
  for (const std::string& root : options.roots) {
    if (stat_path(root).kind != Kind::directory) {
      return usage_error(shown_name(root) + ": not a directory");
    }
  }
  const Program program = find_program();
  if (!program.error.empty()) {
    write_err("sys2txt-folders: " + program.error + "\n");
    return status_trouble;
  }

  Runner runner(program.path, options.time_limit);
  const Found found = walk(options.roots, [&runner] { return runner.interrupt() != 0; });
  const unsigned jobs = options.jobs != 0 ? options.jobs : processors();
  const Tally tally = run_folders(runner, found.folders, jobs, options.time_limit);

  // Standard output closed by its reader (| head -n 1): the runs going on
  // were seen to their end and no other started, so no folder is left half
  // listed; the count goes to standard error.
  bool output_closed = tally.output_closed;
  const bool stopped = tally.interrupt != 0 || output_closed || found.interrupted;
  if (!output_closed && !write_out(count_line(tally.listed, tally.failed, stopped, tally.not_reached))) {
    output_closed = true;
  }
  if (output_closed) {
    write_err("sys2txt-folders: standard output is closed; no folder was started after that: " +
              count_line(tally.listed, tally.failed, true, tally.not_reached));
  }
  if (tally.interrupt != 0) {
    write_err("sys2txt-folders: interrupted by " + Runner::signal_name(tally.interrupt) +
              (found.interrupted ? " while searching: folders may be missing from the count\n" : "\n"));
    return 128 + tally.interrupt;
  }
  if (output_closed) {
    return status_output_closed;
  }
  if (!found.complete) {
    write_err("sys2txt-folders: some of the tree could not be searched: folders may be missing from the count\n");
    return status_trouble;
  }
  return tally.failed == 0 ? 0 : status_failed;
}
