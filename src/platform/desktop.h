#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// The system's answer to a request to shut the computer down.
struct ShutdownResult {
    bool accepted = false;
    // Why it was refused (GBK), a line for each way tried: our sentence, then the
    // system's own text. Empty when accepted.
    std::string reason;
};

// The actions that reach outside the program: shutting the computer down, showing a
// file in the file manager, opening an address or a folder, starting a program. The program goes through
// this interface so tests can use a recording fake and never touch the machine.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Asks the system to power off (not forced). May wait for the operator to answer
    // an authorisation prompt, so windows call it off their thread.
    virtual ShutdownResult shutDown() = 0;
    // Shows the file selected in a file manager window (engine path text), or else its
    // folder. Waits for the file manager's answer, so windows call it off their thread.
    // False when nothing could show it.
    virtual bool showInFileManager(const std::string& path) = 0;
    // Opens a folder in the file manager (engine path text).
    virtual bool openFolder(const std::string& path) = 0;
    // Opens an http(s) address in the default browser.
    virtual bool openUrl(const std::string& url) = 0;
    // Starts the program at `path` (engine path text) with no arguments and does not
    // wait for it. False when it could not be started.
    virtual bool startProgram(const std::string& path) = 0;
};

// Where the system desktop sends a shutdown request on Linux; the defaults are the
// machine's own. Windows has one way only and reads none of these.
struct SystemDesktopOptions {
    // A D-Bus address where logind's manager object is spoken to peer to peer; empty
    // for logind on the system bus.
    std::string loginBus;
    // Run when logind cannot be reached at all.
    std::vector<std::string> powerOffCommand{"systemctl", "poweroff"};
    // A D-Bus address where the file manager's object (org.freedesktop.FileManager1) is
    // spoken to peer to peer; empty for the one on the session bus.
    std::string fileManagerBus;
    // Opens a folder or an address given as its last argument.
    std::vector<std::string> openCommand{"xdg-open"};
};

// The real desktop of this system: on Linux logind, the freedesktop file manager
// interface and xdg-open; on Windows the shutdown privilege with
// InitiateSystemShutdownExW, explorer and the shell. Commands are started with argument
// vectors (CreateProcessW's own command line on Windows), never through a shell.
std::unique_ptr<Desktop> makeSystemDesktop(SystemDesktopOptions options = {});

} // namespace vesk
