// bumpshot's messages: one line on standard error for each failure, with whatever it echoes of
// its input escaped, and the texts it prints on standard output. A reader that has gone is an
// error to report, never a reason to die.
#pragma once

#include <string>
#include <string_view>

// `text` escaped and in single quotes, for naming an argument or a path in a message.
std::string quoted(std::string_view text);

// "bumpshot: MESSAGE" on standard error; returns exit code 2.
int fail(const std::string& message);

// "bumpshot: MESSAGE" on standard error, for a person watching: nothing has failed.
void note(const std::string& message);

// The same for exhausted memory, from a fixed text: nothing is allocated.
int fail_out_of_memory();

// `text` on standard output; a failed write (a full disk, a closed pipe) is reported as an error
// writing `what` ("help", "version"). Returns the exit code.
int print_text(const std::string& text, const char* what);
