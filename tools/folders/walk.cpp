/*
 * Walks directory trees depth-first, listing each directory that holds hall.sys. One Walker serves
 * every root: seen_ holds the id of each directory entered, so a second path or a repeated root is
 * skipped, and above_ is the stack of ids on the current path, used to spot links leading upward.
 * Before each directory is searched, stop_ is asked whether to continue; once it says stop,
 * found.interrupted stays set and every level returns.
 */
#include "walk.h"

#include <algorithm>
#include <set>

#include "platform.h"
#include "report.h"

namespace folders {
namespace {

class Walker {
 public:
  explicit Walker(const std::function<bool()>& stop) : stop_(stop) {}

  void root(const std::string& path) {
    std::string error;
    std::optional<Directory> directory = Directory::open(path, error);
    if (!directory) {
      trouble(path, "cannot be searched (" + error + ")");
      return;
    }
    const Stat stat = stat_path(path);
    if (!seen_.insert(stat.id).second) {
      return;  // a root given twice, or inside a root walked before
    }
    above_.push_back(stat.id);
    search(*directory, path);
    above_.pop_back();
  }

  Found found;

 private:
  void search(const Directory& directory, const std::string& path) {
    // Once interrupted, the short-circuit keeps stop_ from being asked again.
    if (found.interrupted || (found.interrupted = stop_())) {
      return;
    }
    std::vector<Entry> entries;
    std::string error;
    if (!directory.list(entries, error)) {
      trouble(path, "cannot be searched (" + error + ")");
      return;
    }
    // Sorting by std::string order fixes the walk's byte order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    const bool data = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.name == "hall.sys"; });
    if (data) {
      found.folders.push_back(path);
    }
    const bool ended = path.ends_with(path_separator) || path.ends_with('/');
    const std::string prefix = ended ? path : path + path_separator;
    for (const Entry& entry : entries) {
      // Entries not flagged as possible directories skip the stat call.
      if (!entry.maybe_directory) {
        continue;
      }
      const Stat stat = directory.stat_child(entry.name);
      if (stat.kind != Kind::directory) {
        continue;
      }
      const std::string child_path = prefix + entry.name;
      // Checked before seen_, since every ancestor is already in seen_ and would otherwise be
      // skipped silently.
      if (std::find(above_.begin(), above_.end(), stat.id) != above_.end()) {
        write_err("sys2txt-folders: " + shown_name(child_path) + ": leads back to a folder above it (a link loop): not followed\n");
        continue;
      }
      if (!seen_.insert(stat.id).second) {
        continue;  // reached before by another path
      }
      std::optional<Directory> child = directory.open_child(entry.name, error);
      if (!child) {
        trouble(child_path, "cannot be searched (" + error + ")");
        continue;
      }
      above_.push_back(stat.id);
      search(*child, child_path);
      above_.pop_back();
      if (found.interrupted) {
        return;
      }
    }
  }

  void trouble(const std::string& path, const std::string& what) {
    write_err("sys2txt-folders: " + shown_name(path) + ": " + what + "\n");
    // Any unsearched directory marks the result incomplete, but the walk goes on.
    found.complete = false;
  }

  // A reference, so the function given to walk must outlive the Walker, as it does within walk.
  const std::function<bool()>& stop_;
  std::set<FileId> seen_;
  std::vector<FileId> above_;
};

}  // namespace

Found walk(const std::vector<std::string>& roots, const std::function<bool()>& stop) {
  Walker walker(stop);
  for (const std::string& root : roots) {
    walker.root(root);
    if (walker.found.interrupted) {
      break;
    }
  }
  return std::move(walker.found);
}

}  // namespace folders
