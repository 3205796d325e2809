/*
 * Builds each line the tool prints. quote writes a string in bash's $'...' form; shown_name and
 * joined_messages choose when to use that form, so that every folder and its messages fit on one
 * line and the ": " after a folder marks where its name ends.
 */
#include "report.h"

namespace folders {
namespace {

bool is_control(unsigned char c) { return (c >= 0x01 && c <= 0x1f) || c == 0x7f; }

bool has_control(std::string_view text) {
  for (char c : text) {
    if (is_control(static_cast<unsigned char>(c))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "$'";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (is_control(byte)) {
          out += '\\';
          // Three octal digits taken from the byte's bits: 0x1b (27) gives 0, (27>>3)&7 = 3 and
          // 27&7 = 3, which is \033, and 0x7f gives \177.
          out += static_cast<char>('0' + (byte >> 6U));
          out += static_cast<char>('0' + ((byte >> 3U) & 7U));
          out += static_cast<char>('0' + (byte & 7U));
        } else {
          out += c;
        }
    }
  }
  out += '\'';
  return out;
}

std::string shown_name(std::string_view name) {
  if (has_control(name) || name.find(": ") != std::string_view::npos || name.starts_with("$'")) {
    return quote(name);
  }
  return std::string(name);
}

std::string joined_messages(std::string_view err, const std::vector<std::string>& notes) {
  std::string joined;
  auto add = [&joined](std::string_view message) {
    if (!joined.empty()) {
      joined += "; ";
    }
    joined += message;
  };
  // "a\r\n\nb" splits into "a\r", "" and "b"; the CR is dropped and the blank line is skipped, so
  // the result is "a; b".
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
    while (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!line.empty()) {
      add(line);
    }
  }
  for (const std::string& note : notes) {
    add(note);
  }
  if (joined.empty()) {
    return "no message";
  }
  // The whole joined text is quoted when a control character such as a tab survives, which keeps
  // the failure line on one line.
  return has_control(joined) ? quote(joined) : joined;
}

std::string failure_line(std::string_view folder, std::string_view messages, int status) {
  std::string line = shown_name(folder);
  line += ": ";
  line += messages;
  line += " (status ";
  line += std::to_string(status);
  line += ")\n";
  return line;
}

std::string count_line(std::size_t listed, std::size_t failed, bool stopped_early, std::size_t not_reached) {
  // Only "folder" changes with the count: 1 gives "1 folder listed", while "failed" stays the same
  // for any number.
  std::string line = std::to_string(listed) + (listed == 1 ? " folder listed, " : " folders listed, ") +
                     std::to_string(failed) + " failed";
  if (stopped_early) {
    line += ", " + std::to_string(not_reached) + " not reached";
  }
  line += '\n';
  return line;
}

}  // namespace folders
