// The platform on Windows: paths in UTF-16 underneath, UTF-8 to the rest of
// the tool; the runs started by CreateProcess with the folder as their
// current directory, each run's standard error read to its end by a thread
// of its own, which then hands the run's end to the waiting loop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform.h"

namespace folders {
namespace {

// Converts UTF-8 to UTF-16 in two passes: the first MultiByteToWideChar call, given no buffer,
// returns the length in wide characters, and the second fills a string of exactly that length.
// Empty input returns early, so no call is ever made with a zero length.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Does the reverse of wide in the same two passes. The first WideCharToMultiByte call measures the
// UTF-8 byte count, and the second writes into a string of that size.
std::string narrow(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Loops because WriteFile may write less than asked: each pass offers at most 1U << 20 = 1048576
// bytes, which keeps the count within a DWORD, then drops what was written. The first failed call
// returns false and leaves the rest unwritten.
bool write_all(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20U));
    if (WriteFile(handle, text.data(), size, &written, nullptr) == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// The sizing call's result counts the terminating null, while the filling call's result does not.
// Resizing to the second result trims the null, so "a" under "C:\x" gives "C:\x\a" and not a
// string ending in L'\0'.
std::string full_path(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring out(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
  out.resize(length);
  return narrow(out);
}

// True for any existing path that is not a directory.
bool is_program(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A null search path makes SearchPathW use the system's search order, and ".exe" is appended only
// when the name has no extension. An empty result means not found, and as in full_path the resize
// drops the counted null.
std::wstring search_path(const std::wstring& name) {
  const DWORD size = SearchPathW(nullptr, name.c_str(), L".exe", 0, nullptr, nullptr);
  if (size == 0) {
    return {};
  }
  std::wstring out(size, L'\0');
  const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", size, out.data(), nullptr);
  out.resize(length);
  return out;
}

}  // namespace

// Falls back to "error N" when the system has no message for the code. System messages end in a
// period and "\r\n", so the loop strips those, turning "Access is denied.\r\n" into "Access is
// denied".
std::string error_text(int code) {
  LPSTR text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out;
}

// Ignores argc and argv and re-splits the UTF-16 command line, so arguments outside the ANSI code
// page reach the tool intact as UTF-8. Index 0, the program's own name, is skipped.
std::vector<std::string> arguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    args.push_back(narrow(wide_args[i]));
  }
  LocalFree(wide_args);
  return args;
}

// Opens with FILE_READ_ATTRIBUTES only, and FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened
// at all. Since a link is followed by the open, the kind and id are those of its target. The id
// pairs the volume serial with the 64-bit file index built from its two 32-bit halves. Character
// devices and pipes become Kind::stream, overriding the kind read before.
Stat stat_path(const std::string& path) {
  HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  Stat stat;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) != 0) {
    stat.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::directory : Kind::file;
    stat.id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow};
  }
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    stat.kind = Kind::stream;
  }
  CloseHandle(handle);
  return stat;
}

// Holds no handle: descriptor -1 and the path are all a Directory keeps, so each later call works
// from the path string.
std::optional<Directory> Directory::open(const std::string& path, std::string& error) {
  if (stat_path(path).kind != Kind::directory) {
    error = error_text(static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  return Directory(-1, path);
}

// Adds a backslash only when the path lacks a trailing separator. So "C:\" plus "a" gives "C:\a",
// and "C:\data" plus "a" gives "C:\data\a".
std::optional<Directory> Directory::open_child(const std::string& name, std::string& error) const {
  const bool ended = path_.ends_with('\\') || path_.ends_with('/');
  return open(ended ? path_ + name : path_ + "\\" + name, error);
}

// Appends to entries without clearing them, and skips "." and "..". Directories and reparse points
// are both flagged as maybe directories, so links get checked later through stat_child. The loop
// ends when FindNextFileW fails, and the error is read before FindClose. Only ERROR_NO_MORE_FILES
// counts as a normal end.
bool Directory::list(std::vector<Entry>& entries, std::string& error) const {
  const bool ended = path_.ends_with('\\') || path_.ends_with('/');
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(wide(ended ? path_ + "*" : path_ + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    error = error_text(static_cast<int>(GetLastError()));
    return false;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") {
      entries.push_back({narrow(name), (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0});
    }
  } while (FindNextFileW(find, &data) != 0);
  const DWORD last = GetLastError();
  FindClose(find);
  if (last != ERROR_NO_MORE_FILES) {
    error = error_text(static_cast<int>(last));
    return false;
  }
  return true;
}

Stat Directory::stat_child(const std::string& name) const {
  const bool ended = path_.ends_with('\\') || path_.ends_with('/');
  return stat_path(ended ? path_ + name : path_ + "\\" + name);
}

// Only the descriptor number and the path move, since no handle is owned; this is also why the
// destructor has nothing to release.
Directory::Directory(Directory&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)) {}
Directory& Directory::operator=(Directory&& other) noexcept {
  descriptor_ = other.descriptor_;
  path_ = std::move(other.path_);
  return *this;
}
Directory::~Directory() = default;

// Looks in order at the SYS2TXT variable, then sys2txt.exe beside this executable, then PATH. A
// set variable decides alone: if it names nothing runnable, the result is an error and the other
// places are not tried.
Program find_program() {
  Program program;
  std::wstring named(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"SYS2TXT", named.data(), static_cast<DWORD>(named.size()));
  // A result of 32768 or more is the size needed, not a length, so only a value that fit is used.
  // An unset or empty variable gives 0 and falls through.
  if (length != 0 && length < named.size()) {
    named.resize(length);
    // A value with a backslash, slash or colon is taken as a path. A bare name is looked up the
    // way search_path does.
    const bool has_directory = named.find_first_of(L"\\/:") != std::wstring::npos;
    const std::wstring path = has_directory ? named : search_path(named);
    if (path.empty() || !is_program(path)) {
      program.error = narrow(named) + ": not an executable program";
    } else {
      program.path = full_path(path);
    }
    return program;
  }
  std::wstring self(32768, L'\0');
  const DWORD self_length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(self_length);
  // Keeps the directory with its trailing separator and appends the name. For example,
  // "C:\tools\sys2txt-folders.exe" gives "C:\tools\sys2txt.exe". With no separator, npos + 1 is 0
  // and only "sys2txt.exe" remains.
  const std::wstring beside = self.substr(0, self.find_last_of(L"\\/") + 1) + L"sys2txt.exe";
  if (is_program(beside)) {
    program.path = narrow(beside);
    return program;
  }
  const std::wstring on_path = search_path(L"sys2txt");
  if (!on_path.empty()) {
    program.path = full_path(on_path);
    return program;
  }
  program.error = "no sys2txt beside sys2txt-folders or on PATH; set SYS2TXT to the sys2txt to run";
  return program;
}

// Counts processors in all groups, and a 0 from a failed call becomes 1.
unsigned processors() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1U;
}

bool write_out(std::string_view text) { return write_all(GetStdHandle(STD_OUTPUT_HANDLE), text); }
void write_err(std::string_view text) { static_cast<void>(write_all(GetStdHandle(STD_ERROR_HANDLE), text)); }

// ---------------------------------------------------------------------------
// The runs.

namespace {

// The signal numbers the tool reports for the console's events.
constexpr int signal_interrupt = 2;  // Ctrl-C, as SIGINT
constexpr int signal_hangup = 1;     // the console closed, as SIGHUP
constexpr int signal_break = 21;     // Ctrl-Break, as SIGBREAK

// Caps each run's kept standard error at 65536 bytes.
constexpr std::size_t messages_kept = std::size_t{64} * 1024;

// lock guards State::ended and pairs with changed. console_event holds the signal number of the
// first console event, or 0 before any.
std::mutex lock;
std::condition_variable changed;
std::atomic<int> console_event{0};

// Runs on a thread the system starts for the event. Any event other than Ctrl-C or Ctrl-Break,
// such as closing the console, counts as a hangup. The compare-exchange keeps only the first
// event, and returning TRUE marks the event handled.
BOOL WINAPI on_console(DWORD event) {
  int signal = signal_hangup;
  if (event == CTRL_C_EVENT) {
    signal = signal_interrupt;
  } else if (event == CTRL_BREAK_EVENT) {
    signal = signal_break;
  }
  int none = 0;
  console_event.compare_exchange_strong(none, signal);
  changed.notify_all();
  return TRUE;
}

// One per run started and not yet collected by wait. deadline is set only under a time limit, and
// the two flags are copied into the run's Ended.
struct Child {
  std::size_t job = 0;
  HANDLE process = nullptr;
  std::thread reader;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool timed_out = false;
  bool interrupted = false;
};

}  // namespace

struct Runner::State {
  std::string program;
  std::optional<std::chrono::seconds> time_limit;
  HANDLE null_device = INVALID_HANDLE_VALUE;
  std::vector<std::unique_ptr<Child>> children;
  std::deque<Ended> ended;  // under lock
  int interrupt = 0;
};

// Opens NUL once as an inheritable handle that serves as every run's standard input and output,
// then installs the console handler.
Runner::Runner(std::string program, std::optional<std::chrono::seconds> time_limit)
    : state_(std::make_unique<State>()) {
  state_->program = std::move(program);
  state_->time_limit = time_limit;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  state_->null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
  SetConsoleCtrlHandler(on_console, TRUE);
}

// Joins each remaining reader, which returns only after its process has ended, before closing that
// process's handle.
Runner::~Runner() {
  for (auto& child : state_->children) {
    if (child->reader.joinable()) {
      child->reader.join();
    }
    CloseHandle(child->process);
  }
  if (state_->null_device != INVALID_HANDLE_VALUE) {
    CloseHandle(state_->null_device);
  }
}

// Returns an empty string on success, otherwise a message. The pipe is made inheritable, then its
// read end is excluded so the child receives only the write end.
std::string Runner::start(std::size_t job, const std::string& folder) {
  State& s = *state_;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (CreatePipe(&read_end, &write_end, &inherited, 0) == 0) {
    return "cannot start sys2txt: " + error_text(static_cast<int>(GetLastError()));
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = s.null_device;
  startup.hStdOutput = s.null_device;
  startup.hStdError = write_end;
  const std::wstring program = wide(s.program);
  // The command line is only the quoted program path, passed as a writable buffer because
  // CreateProcessW may modify it.
  std::wstring command_line = L"\"" + program + L"\"";
  const std::wstring directory = wide(folder);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      directory.c_str(), &startup, &process);
  // Read at once, before CloseHandle can change the last error. The parent's copy of the write end
  // is closed so the reader sees end of file once the child's copies close.
  const DWORD error = GetLastError();
  CloseHandle(write_end);
  if (started == 0) {
    CloseHandle(read_end);
    // These codes are reported as the folder, not the program, failing, since they arise when the
    // current directory cannot be used.
    if (error == ERROR_DIRECTORY || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
        error == ERROR_FILENAME_EXCED_RANGE) {
      return "cannot enter the folder";
    }
    return "cannot start sys2txt: " + error_text(static_cast<int>(error));
  }
  CloseHandle(process.hThread);
  auto child = std::make_unique<Child>();
  child->job = job;
  child->process = process.hProcess;
  if (s.time_limit) {
    child->deadline = std::chrono::steady_clock::now() + *s.time_limit;
  }
  // Captures the State by reference, so the thread must be joined before the State goes, which
  // wait and the destructor both do. Its Ended carries false for both flags; wait fills them from
  // the Child.
  child->reader = std::thread([&s, job, read_end, handle = process.hProcess] {
    std::string messages;
    std::array<char, 4096> buffer{};
    DWORD n = 0;
    while (ReadFile(read_end, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) != 0 && n > 0) {
      // Appends only the room left under the cap. For example, with 65000 bytes kept and n = 4096,
      // it adds 536. Once full it adds nothing but keeps reading, so the child never blocks on a
      // full pipe.
      messages.append(buffer.data(), std::min<std::size_t>(n, messages_kept - std::min(messages_kept, messages.size())));
    }
    CloseHandle(read_end);
    // The pipe may close before the process exits, so the exit code is read only after the process
    // handle is signalled.
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    {
      const std::scoped_lock guard(lock);
      s.ended.push_back({job, static_cast<int>(code), std::move(messages), false, false});
    }
    changed.notify_all();
  });
  s.children.push_back(std::move(child));
  return {};
}

// Includes runs that have ended but whose Ended is still queued.
std::size_t Runner::running() const { return state_->children.size(); }

// Acts once: the first console event seen terminates every run with exit code 128 plus the signal,
// so Ctrl-C gives 130. Later calls just return that signal.
int Runner::interrupt() {
  State& s = *state_;
  const int event = console_event.load();
  if (event != 0 && s.interrupt == 0) {
    s.interrupt = event;
    for (auto& child : s.children) {
      TerminateProcess(child->process, static_cast<UINT>(128 + event));
      child->interrupted = true;
    }
  }
  return s.interrupt;
}

std::string Runner::signal_name(int signal) {
  switch (signal) {
    case signal_interrupt: return "Ctrl-C";
    case signal_break: return "Ctrl-Break";
    case signal_hangup: return "the console's closing";
    default: return "signal " + std::to_string(signal);
  }
}

// Returns all queued ends, or an empty list on a newly seen console event. Otherwise it enforces
// deadlines and sleeps.
std::vector<Ended> Runner::wait() {
  State& s = *state_;
  std::vector<Ended> ended;
  std::unique_lock guard(lock);
  for (;;) {
    while (!s.ended.empty()) {
      Ended end = std::move(s.ended.front());
      s.ended.pop_front();
      const auto it = std::find_if(s.children.begin(), s.children.end(),
                                   [&end](const auto& child) { return child->job == end.job; });
      end.timed_out = (*it)->timed_out;
      end.interrupted = (*it)->interrupted;
      // The lock is released while joining, since the reader takes it after queueing.
      guard.unlock();
      (*it)->reader.join();
      CloseHandle((*it)->process);
      s.children.erase(it);
      guard.lock();
      ended.push_back(std::move(end));
    }
    if (!ended.empty()) {
      return ended;
    }
    const int before = s.interrupt;
    guard.unlock();
    // Reports a console event only the first time it is acted on, so later waits still collect the
    // killed runs.
    const bool interrupted = before == 0 && interrupt() != 0;
    guard.lock();
    if (interrupted) {
      return ended;
    }
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next_deadline;
    for (auto& child : s.children) {
      if (child->deadline && !child->timed_out) {
        if (*child->deadline <= now) {
          // Exit code 124 marks a timeout, and timed_out keeps a run from being terminated twice.
          TerminateProcess(child->process, 124);
          child->timed_out = true;
        } else if (!next_deadline || *child->deadline < *next_deadline) {
          next_deadline = child->deadline;
        }
      }
    }
    auto woken = [&s] { return !s.ended.empty() || (s.interrupt == 0 && console_event.load() != 0); };
    if (next_deadline) {
      // Wakes at the earliest remaining deadline to enforce it, or on a queued end or an event not
      // yet acted on.
      changed.wait_until(guard, *next_deadline, woken);
    } else {
      changed.wait(guard, woken);
    }
  }
}

}  // namespace folders
