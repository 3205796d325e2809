// Finding the data folders under the roots.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace folders {

struct Found {
  // Each data folder once, in the order found: the roots in the order given,
  // and in each directory its entries in byte order, a folder before the
  // folders below it.
  std::vector<std::string> folders;
  bool complete = true;     // false when part of a tree could not be searched
  bool interrupted = false;  // false unless STOP said so before the end
};

// Walks ROOTS, which must be directories, as find -L walks them: links to
// directories are followed, each directory is searched once however many
// paths reach it (the first in the walk's order names it), and a link back
// to a directory above it is not followed. A data folder is a directory
// holding an entry named hall.sys, whatever that entry is. Problems are
// written to standard error; STOP is asked after each directory whether to
// give up.
Found walk(const std::vector<std::string>& roots, const std::function<bool()>& stop);

}  // namespace folders
