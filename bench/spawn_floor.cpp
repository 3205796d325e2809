// The floor that bench/folders holds sys2txt-folders against: sys2txt run in
// each folder of a list, JOBS at a time, in the cheapest way a program can
// run another in a folder (posix_spawn with the folder as its working
// directory, then waitpid), with no walk, no pipe and no report.
//   spawn_floor PROGRAM JOBS LIST
// LIST holds the folders, each ended by a NUL. Exits 1 if a run could not be
// started or did not end with status 0.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: spawn_floor PROGRAM JOBS LIST\n", stderr);
    return 2;
  }
  std::string program = argv[1];
  const long jobs = std::strtol(argv[2], nullptr, 10);
  std::ifstream list(argv[3], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  std::vector<std::string> folders;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    folders.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  char* args[] = {program.data(), nullptr};
  int status = 0;
  long running = 0;
  for (std::size_t next = 0; next < folders.size() || running > 0;) {
    if (next < folders.size() && running < jobs) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addchdir_np(&actions, folders[next++].c_str());
      pid_t pid = -1;
      if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ) == 0) {
        ++running;
      } else {
        status = 1;
      }
      posix_spawn_file_actions_destroy(&actions);
      continue;
    }
    int ended = 0;
    if (wait(&ended) > 0) {
      --running;
      if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0) {
        status = 1;
      }
    }
  }
  return status;
}
