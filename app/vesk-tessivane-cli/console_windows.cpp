/*
 * Splits the process's UTF-16 command line into UTF-8 arguments, an empty list if splitting fails,
 * and sets the console's output code page to UTF-8.
 */
#include "console.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows_text.h"

namespace vesk::cli {

std::vector<std::string> consoleArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) args.push_back(windows::narrow(wide[i]));
    if (wide) LocalFree(wide);
    return args;
}

void useUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

} // namespace vesk::cli
