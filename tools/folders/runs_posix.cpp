// The platform on POSIX systems: the walk through directory descriptors, and
// the runs started by posix_spawn with the folder as their working directory,
// watched by one ppoll loop over their pipes, during which alone the signals
// that stop the job (and SIGCHLD) are let through.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform.h"

extern char** environ;

namespace folders {
namespace {

Stat to_stat(const struct stat& st) {
  Stat result;
  if (S_ISDIR(st.st_mode)) {
    result.kind = Kind::directory;
  } else if (S_ISREG(st.st_mode)) {
    result.kind = Kind::file;
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    result.kind = Kind::stream;
  } else {
    result.kind = Kind::other;
  }
  result.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return result;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool is_program(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// NAME looked up on PATH as a shell does (an empty entry is the current
// directory); empty when no entry has it.
std::string search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    if (is_program(candidate)) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      return {};
    }
    rest.remove_prefix(colon + 1);
  }
}

std::string absolute(const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  std::array<char, PATH_MAX> here{};
  if (::getcwd(here.data(), here.size()) == nullptr) {
    return path;
  }
  return std::string(here.data()) + "/" + path;
}

// The directory of this program's own file, its links resolved.
std::string own_directory() {
  std::array<char, PATH_MAX> self{};
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    return {};
  }
  std::string path(self.data(), static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

std::string error_text(int code) { return std::strerror(code); }

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return args;
}

Stat stat_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {};
  }
  return to_stat(st);
}

std::optional<Directory> Directory::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = error_text(errno);
    return std::nullopt;
  }
  return Directory(fd, path);
}

std::optional<Directory> Directory::open_child(const std::string& name, std::string& error) const {
  const int fd = ::openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = error_text(errno);
    return std::nullopt;
  }
  return Directory(fd, path_ + "/" + name);
}

bool Directory::list(std::vector<Entry>& entries, std::string& error) const {
  const int fd = ::dup(descriptor_);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    error = error_text(errno);
    if (fd >= 0) {
      ::close(fd);
    }
    return false;
  }
  ::rewinddir(dir);
  errno = 0;
  // The tool has one thread, and this stream is its own: readdir_r, which
  // glibc deprecates, would add nothing.
  // cppcheck-suppress readdirCalled
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      const unsigned char type = entry->d_type;
      entries.push_back({std::string(name), type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN});
    }
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) {
    error = error_text(read_error);
    return false;
  }
  return true;
}

Stat Directory::stat_child(const std::string& name) const {
  struct stat st {};
  if (::fstatat(descriptor_, name.c_str(), &st, 0) != 0) {
    return {};
  }
  return to_stat(st);
}

Directory::Directory(Directory&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Directory::~Directory() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

Program find_program() {
  Program program;
  const char* named = std::getenv("SYS2TXT");
  if (named != nullptr && *named != '\0') {
    const std::string name = named;
    const std::string path = name.find('/') != std::string::npos ? name : search_path(name);
    if (path.empty() || !is_program(path)) {
      program.error = name + ": not an executable program";
    } else {
      program.path = absolute(path);
    }
    return program;
  }
  const std::string beside = own_directory() + "/sys2txt";
  if (beside.size() > 8 && is_program(beside)) {
    program.path = beside;
    return program;
  }
  const std::string on_path = search_path("sys2txt");
  if (!on_path.empty()) {
    program.path = absolute(on_path);
    return program;
  }
  program.error = "no sys2txt beside sys2txt-folders or on PATH; set SYS2TXT to the sys2txt to run";
  return program;
}

unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1U;
}

bool write_out(std::string_view text) { return write_all(STDOUT_FILENO, text); }
void write_err(std::string_view text) { static_cast<void>(write_all(STDERR_FILENO, text)); }

// ---------------------------------------------------------------------------
// The runs.

namespace {

constexpr std::array<int, 3> stop_signals = {SIGINT, SIGTERM, SIGHUP};

// Set by the handlers, which run only inside ppoll (the signals are blocked
// everywhere else), and read after it returns.
volatile std::sig_atomic_t signal_stop = 0;
volatile std::sig_atomic_t signal_stops = 0;

extern "C" void on_stop(int signal) {
  if (signal_stop == 0) {
    signal_stop = signal;
  }
  signal_stops = signal_stops + 1;
}

extern "C" void on_child(int /*signal*/) {}

// What a run's standard error is kept of: far more than sys2txt ever says.
constexpr std::size_t messages_kept = std::size_t{64} * 1024;

struct Child {
  std::size_t job = 0;
  pid_t pid = -1;  // also its process group
  int pipe = -1;   // -1 once at its end
  bool reaped = false;
  int status = 0;
  std::string messages;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool timed_out = false;
  bool interrupted = false;
};

}  // namespace

struct Runner::State {
  std::string program;
  std::optional<std::chrono::seconds> time_limit;
  int null_device = -1;
  sigset_t initial_mask{};  // what the runs start with
  sigset_t wait_mask{};     // what ppoll lets through
  sigset_t stop_set{};
  bool pipe_signal_default = false;
  std::vector<Child> children;
  int interrupt = 0;
  int stops_passed_on = 0;

  // Passes each new stop signal on to every run's process group: the first
  // as it came, any later one as SIGKILL.
  void pass_on_stops() {
    const int stops = signal_stops;
    if (stops == stops_passed_on) {
      return;
    }
    if (interrupt == 0) {
      interrupt = signal_stop;
    }
    const int signal = stops_passed_on == 0 ? interrupt : SIGKILL;
    stops_passed_on = stops;
    for (Child& child : children) {
      if (!child.reaped || child.pipe >= 0) {
        ::kill(-child.pid, signal);
        child.interrupted = true;
      }
    }
  }
};

Runner::Runner(std::string program, std::optional<std::chrono::seconds> time_limit)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.program = std::move(program);
  s.time_limit = time_limit;
  s.null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  // Many runs at a time need a pipe each, and a deep tree a descriptor a level.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  sigemptyset(&s.stop_set);
  for (int signal : stop_signals) {
    sigaddset(&s.stop_set, signal);
  }
  sigset_t blocked = s.stop_set;
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &blocked, &s.initial_mask);
  s.wait_mask = s.initial_mask;
  for (int signal : stop_signals) {
    sigdelset(&s.wait_mask, signal);
  }
  sigdelset(&s.wait_mask, SIGCHLD);

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int signal : stop_signals) {
    // A signal ignored when the tool started (nohup, a background job of a
    // script) stays ignored, for the tool and its runs alike.
    struct sigaction old {};
    ::sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) {
      action.sa_handler = on_stop;
      ::sigaction(signal, &action, nullptr);
    }
  }
  action.sa_handler = on_child;
  ::sigaction(SIGCHLD, &action, nullptr);
  // A closed standard output shows as a failed write, not as a signal; the
  // runs get SIGPIPE back as it was.
  struct sigaction old_pipe {};
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, &old_pipe);
  s.pipe_signal_default = old_pipe.sa_handler != SIG_IGN;
}

Runner::~Runner() {
  if (state_->null_device >= 0) {
    ::close(state_->null_device);
  }
}

std::string Runner::start(std::size_t job, const std::string& folder) {
  State& s = *state_;
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return "cannot start sys2txt: " + error_text(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, s.null_device, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, s.null_device, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group: the terminal's Ctrl-C reaches the tool alone,
  // which passes it on, and a time limit stops the run and whatever it started.
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK;
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &s.initial_mask);
  if (s.pipe_signal_default) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    flags = static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF);
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::array<char*, 2> argv = {s.program.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, s.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    // The program was found runnable before the walk: what fails now is the
    // change into the folder (gone, not searchable, its path too long).
    if (error == ENOENT || error == ENOTDIR || error == EACCES || error == ENAMETOOLONG || error == ELOOP) {
      return "cannot enter the folder";
    }
    return "cannot start sys2txt: " + error_text(error);
  }
  Child child;
  child.job = job;
  child.pid = pid;
  child.pipe = ends[0];
  if (s.time_limit) {
    child.deadline = std::chrono::steady_clock::now() + *s.time_limit;
  }
  s.children.push_back(std::move(child));
  return {};
}

std::size_t Runner::running() const { return state_->children.size(); }

int Runner::interrupt() {
  State& s = *state_;
  // One that came outside the wait is still pending: take it now, as the
  // handler would have.
  const timespec now{};
  const int signal = ::sigtimedwait(&s.stop_set, nullptr, &now);
  if (signal > 0) {
    on_stop(signal);
  }
  s.pass_on_stops();
  return s.interrupt;
}

std::string Runner::signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

std::vector<Ended> Runner::wait() {
  State& s = *state_;
  std::vector<Ended> ended;
  std::vector<pollfd> polled;
  std::vector<Child*> polled_children;
  for (;;) {
    // A run has ended when its pipe is at its end and it is reaped.
    for (auto it = s.children.begin(); it != s.children.end();) {
      Child& child = *it;
      if (!child.reaped) {
        int status = 0;
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
          child.reaped = true;
          child.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        }
      }
      if (child.reaped && child.pipe < 0) {
        ended.push_back({child.job, child.status, std::move(child.messages), child.timed_out, child.interrupted});
        it = s.children.erase(it);
      } else {
        ++it;
      }
    }
    if (!ended.empty()) {
      return ended;
    }

    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next_deadline;
    polled.clear();
    polled_children.clear();
    for (Child& child : s.children) {
      if (child.deadline && !child.timed_out) {
        if (*child.deadline <= now) {
          ::kill(-child.pid, SIGKILL);
          child.timed_out = true;
        } else if (!next_deadline || *child.deadline < *next_deadline) {
          next_deadline = child.deadline;
        }
      }
      if (child.pipe >= 0) {
        polled.push_back({child.pipe, POLLIN, 0});
        polled_children.push_back(&child);
      }
    }
    timespec timeout{};
    if (next_deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*next_deadline - now).count();
      timeout.tv_sec = static_cast<time_t>(left / 1000000000);
      timeout.tv_nsec = static_cast<long>(left % 1000000000);
    }
    const int ready = ::ppoll(polled.data(), polled.size(), next_deadline ? &timeout : nullptr, &s.wait_mask);
    if (ready < 0) {
      if (errno != EINTR) {
        write_err("sys2txt-folders: waiting for the runs failed: " + error_text(errno) + "\n");
        std::abort();
      }
      const int before = s.interrupt;
      s.pass_on_stops();
      if (before == 0 && s.interrupt != 0) {
        return ended;
      }
      continue;
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) {
        continue;
      }
      Child& child = *polled_children[i];
      std::array<char, 4096> buffer{};
      const ssize_t n = ::read(child.pipe, buffer.data(), buffer.size());
      if (n > 0) {
        const std::size_t room = messages_kept - std::min(messages_kept, child.messages.size());
        child.messages.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        ::close(child.pipe);
        child.pipe = -1;
      }
    }
  }
}

}  // namespace folders
