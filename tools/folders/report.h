// What sys2txt-folders prints: one line for each failed folder, and the count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

// TEXT in bash's $'...' form, which bash reads back as TEXT: backslash,
// quote, newline, tab and CR as \\, \', \n, \t and \r, other control
// characters (0x01 to 0x1f, 0x7f) as \ and three octal digits; every other
// byte, 0x80 and up included, as it is.
std::string quote(std::string_view text);

// A folder's name as its line shows it: quoted when it holds a control
// character or ": ", or begins with $', so that an unquoted name never holds
// ": " and every name takes one line; as it is otherwise.
std::string shown_name(std::string_view name);

// A run's standard error as the messages of its line: one message a line,
// each without its CR LF (Windows' text mode adds a CR), blank lines left
// out, joined by "; ", and NOTES after them (a time limit, say). Quoted when
// they hold a control character; "no message" when there are none.
std::string joined_messages(std::string_view err, const std::vector<std::string>& notes);

// "FOLDER: MESSAGES (status S)" and its newline.
std::string failure_line(std::string_view folder, std::string_view messages, int status);

// "N folders listed, M failed" and its newline; after a job stopped early
// (an interrupt, a closed output), ", K not reached" before the newline.
std::string count_line(std::size_t listed, std::size_t failed, bool stopped_early, std::size_t not_reached);

}  // namespace folders
