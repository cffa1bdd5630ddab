#pragma once

// The Windows console's side of the command line: its arguments and its stop events.

#include <functional>
#include <string>
#include <vector>

namespace vesk::cli {

// The program's arguments as UTF-8 (the native path bytes), read from the UTF-16
// command line: the narrow ones Windows hands main() are in the ANSI code page and
// lose whatever that cannot spell.
std::vector<std::string> consoleArguments();

// Rows and messages are UTF-8: the console is told so before anything is printed.
void useUtf8Console();

// Runs `work` while Ctrl+C, Ctrl+Break and closing the console window become `stop`
// calls, so that the work ends through its summary as SIGINT and SIGTERM make it end on
// Linux. A closing console gives the process a few seconds only: its handler holds them
// until the work has ended.
int runStoppableOnConsole(const std::function<int()>& work, const std::function<void()>& stop);

} // namespace vesk::cli
