#pragma once

// The Windows console's side of the command line: its arguments and its code page (its
// stop events are platform/stop_signals.h's).

#include <string>
#include <vector>

namespace vesk::cli {

// The program's arguments as UTF-8 (the native path bytes), read from the UTF-16
// command line: the narrow ones Windows hands main() are in the ANSI code page and
// lose whatever that cannot spell.
std::vector<std::string> consoleArguments();

// Rows and messages are UTF-8: the console is told so before anything is printed.
void useUtf8Console();

} // namespace vesk::cli
