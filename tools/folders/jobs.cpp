#include "jobs.h"

#include <array>

#include "report.h"

namespace folders {
namespace {

// Status of a folder that was not run, as a shell gives for a command it
// found but could not run; and of a run stopped at its time limit, as
// timeout(1) gives.
constexpr int status_not_run = 126;
constexpr int status_timed_out = 124;

// Reading a FIFO without a writer, or a terminal, waits for ever: such a
// data file is named, and its folder is not run.
std::string stream_data_file(const std::string& folder) {
  static constexpr std::array<const char*, 4> data_files = {"hall.sys", "grp.sys", "room.sys", "log.sys"};
  for (const char* name : data_files) {
    if (stat_path(folder + path_separator + name).kind == Kind::stream) {
      return name;
    }
  }
  return {};
}

class Jobs {
 public:
  Jobs(Runner& runner, const std::vector<std::string>& folders, std::optional<std::chrono::seconds> time_limit)
      : runner_(runner), folders_(folders), time_limit_(time_limit), lines_(folders.size()),
        ended_(folders.size(), false) {}

  Tally run(unsigned jobs) {
    for (;;) {
      while (!stopping() && runner_.running() < jobs && started_ < folders_.size()) {
        if (runner_.interrupt() != 0) {
          break;
        }
        start(started_++);
      }
      if (runner_.running() == 0) {
        break;
      }
      for (const Ended& ended : runner_.wait()) {
        finish(ended);
      }
    }
    tally_.interrupt = runner_.interrupt();
    tally_.not_reached = folders_.size() - started_;
    return tally_;
  }

 private:
  bool stopping() { return tally_.output_closed || runner_.interrupt() != 0; }

  void start(std::size_t job) {
    const std::string& folder = folders_[job];
    const std::string stream = stream_data_file(folder);
    if (!stream.empty()) {
      record(job, failure_line(folder, stream + " is a FIFO or a device (not run)", status_not_run));
      return;
    }
    const std::string why = runner_.start(job, folder);
    if (!why.empty()) {
      record(job, failure_line(folder, why + " (not run)", status_not_run));
    }
  }

  void finish(const Ended& ended) {
    std::vector<std::string> notes;
    int status = ended.status;
    if (ended.timed_out) {
      notes.push_back("timed out after " + std::to_string(time_limit_ ? time_limit_->count() : 0) + " s");
      status = status_timed_out;
    } else if (ended.interrupted) {
      notes.emplace_back("interrupted");
    }
    if (status == 0 && ended.messages.empty()) {
      record(ended.job, {});
    } else {
      record(ended.job, failure_line(folders_[ended.job], joined_messages(ended.messages, notes), status));
    }
  }

  // Keeps the line (empty for a complete run) of folder JOB, and prints
  // every line whose turn has come: the folders before it have all ended.
  void record(std::size_t job, std::string line) {
    ++tally_.listed;
    if (!line.empty()) {
      ++tally_.failed;
    }
    lines_[job] = std::move(line);
    ended_[job] = true;
    while (printed_ < folders_.size() && ended_[printed_]) {
      std::string& next = lines_[printed_++];
      if (!next.empty() && !tally_.output_closed && !write_out(next)) {
        tally_.output_closed = true;
      }
      std::string().swap(next);
    }
  }

  Runner& runner_;
  const std::vector<std::string>& folders_;
  std::optional<std::chrono::seconds> time_limit_;
  std::vector<std::string> lines_;
  std::vector<bool> ended_;
  std::size_t started_ = 0;
  std::size_t printed_ = 0;
  Tally tally_;
};

}  // namespace

Tally run_folders(Runner& runner, const std::vector<std::string>& folders, unsigned jobs,
                  std::optional<std::chrono::seconds> time_limit) {
  return Jobs(runner, folders, time_limit).run(jobs);
}

}  // namespace folders
