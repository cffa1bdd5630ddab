#pragma once

#include <memory>
#include <string>

namespace vesk {

// The actions that reach outside the program: shutting the computer down, showing a
// file in the file manager, opening an address or a folder, starting a program. The program goes through
// this interface so tests can use a recording fake and never touch the machine.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Asks the system to power off (not forced). False when the request was refused.
    virtual bool shutDown() = 0;
    // Shows the file selected in a file manager window (engine path text).
    virtual bool showInFileManager(const std::string& path) = 0;
    // Opens a folder in the file manager (engine path text).
    virtual bool openFolder(const std::string& path) = 0;
    // Opens an http(s) address in the default browser.
    virtual bool openUrl(const std::string& url) = 0;
    // Starts the program at `path` (engine path text) with no arguments and does not
    // wait for it. False when it could not be started.
    virtual bool startProgram(const std::string& path) = 0;
};

// The real desktop of this system (logind, the freedesktop file manager interface,
// xdg-open). Commands are started with argument vectors, never through a shell.
std::unique_ptr<Desktop> makeSystemDesktop();

} // namespace vesk
