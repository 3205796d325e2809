// What sys2txt-folders asks of the operating system, behind one small
// interface: directories opened for the walk, the program to run, the runs
// themselves with their standard error gathered through pipes, and the
// tool's own output. runs_posix.cpp and runs_windows.cpp implement it.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

// The separator the tool puts between a root and the names below it.
#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// What an entry is once its links are followed. A stream is a FIFO or a
// character device: reading one may wait for a writer or a terminal for ever.
enum class Kind : std::uint8_t { missing, directory, file, stream, other };

// Which file an entry is: two paths reach the same directory exactly when
// their ids are equal (device and inode; volume and file index on Windows).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct Stat {
  Kind kind = Kind::missing;
  FileId id;
};

// The arguments after the program's name, in UTF-8 on Windows as elsewhere.
std::vector<std::string> arguments(int argc, char** argv);

// The entry at PATH, its links followed.
Stat stat_path(const std::string& path);

// An entry of a directory, and whether it may be a directory: one, a link
// or of a type the listing does not tell. The others need no look.
struct Entry {
  std::string name;
  bool maybe_directory = true;
};

// A directory open for the walk. On POSIX it holds a descriptor, and its
// subdirectories are opened relative to it, so that a tree deeper than the
// longest path the system takes is still searched whole; on Windows it holds
// its path.
class Directory {
 public:
  // Opens PATH, its links followed; on failure, sets ERROR to the reason.
  static std::optional<Directory> open(const std::string& path, std::string& error);
  std::optional<Directory> open_child(const std::string& name, std::string& error) const;
  // Every entry but . and .., in the order the system gives them.
  bool list(std::vector<Entry>& entries, std::string& error) const;
  Stat stat_child(const std::string& name) const;

  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

 private:
  Directory(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::string path_;
};

// The sys2txt to run: SYS2TXT when set (searched on PATH when it names no
// directory), else the one beside this tool, else the one on PATH. Either a
// path that a run from any folder reaches (absolute), or an error message.
struct Program {
  std::string path;
  std::string error;
};
Program find_program();

// How many runs go side by side by default: the processors this process may use.
unsigned processors();

// Writes TEXT whole to standard output or standard error; false when it could
// not be written (standard output closed by its reader, say).
bool write_out(std::string_view text);
void write_err(std::string_view text);

// The text of the system's error code CODE.
std::string error_text(int code);

// A run that ended: its job number, exit status (128 + N when signal N
// ended it), and what it wrote to standard error.
struct Ended {
  std::size_t job = 0;
  int status = 0;
  std::string messages;
  bool timed_out = false;    // stopped at its time limit
  bool interrupted = false;  // stopped because the tool was told to stop
};

// The runs of sys2txt, each in its folder, its standard error read through
// a pipe, its standard input and output the null device. The runs are
// stopped at their time limit; an interrupt (SIGINT, SIGTERM or SIGHUP;
// Ctrl-C or Ctrl-Break on Windows) is passed on to every run and remembered.
class Runner {
 public:
  Runner(std::string program, std::optional<std::chrono::seconds> time_limit);
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  Runner(Runner&&) = delete;
  Runner& operator=(Runner&&) = delete;
  ~Runner();

  // Starts a run in FOLDER as job JOB. Returns empty when it started, else
  // why it could not, as the folder's message.
  std::string start(std::size_t job, const std::string& folder);
  // Waits until a run ends or an interrupt comes; returns the runs that ended.
  std::vector<Ended> wait();
  std::size_t running() const;
  // The interrupt that came, 0 while none has.
  int interrupt();
  // The interrupt's name: SIGINT, SIGTERM...
  static std::string signal_name(int signal);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace folders
