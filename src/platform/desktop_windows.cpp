#include "platform/desktop.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/file_system.h"
#include "platform/windows_text.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

std::wstring wide(const std::string& enginePath) { return windows::widen(fs::toNative(enginePath)); }

// Explorer and the shell want backslashes.
std::wstring backslashed(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The system's own words for an error code (in the system's language), as GBK.
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n && text) out = TrimBlanks(Utf8ToGbk(windows::narrow(std::wstring_view(text, n))));
    if (text) LocalFree(text);
    return (out.empty() ? std::string("错误") : out + "，错误") + " " + IntToText(static_cast<long long>(error));
}

// Our own sentence, then what the system said, as on Linux.
std::string withSystemText(const std::string& sentence, const std::string& systemText) {
    return systemText.empty() ? sentence : sentence + "系统的说明：" + systemText;
}

// Starts a program with a command line of its own, without a shell, and lets it run.
bool startProcess(const std::wstring& application, std::wstring commandLine, const wchar_t* folder = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), commandLine.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, folder, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool shellOpen(const std::wstring& target) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

// The shutdown privilege is held by every interactive user but off until asked for.
bool enableShutdownPrivilege(std::string& reason) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        reason = withSystemText("无法取得关机的权限。", systemMessage(GetLastError()));
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool ok = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges succeeds without granting what the account does not hold.
    const DWORD error = GetLastError();
    if (ok && error == ERROR_NOT_ALL_ASSIGNED) {
        reason = withSystemText("这个账户没有关机的权限。", systemMessage(error));
        ok = false;
    } else if (!ok) {
        reason = withSystemText("无法取得关机的权限。", systemMessage(error));
    }
    CloseHandle(token);
    return ok;
}

class SystemDesktop final : public Desktop {
public:
    ShutdownResult shutDown() override {
        std::string reason;
        if (!enableShutdownPrivilege(reason)) return {false, reason};
        // Programs are asked to close, not forced; a planned shutdown for maintenance.
        constexpr DWORD kReason = SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_MAINTENANCE | SHTDN_REASON_FLAG_PLANNED;
        if (InitiateSystemShutdownExW(nullptr, nullptr, 0, FALSE, FALSE, kReason)) return {true, {}};
        const DWORD first = GetLastError();
        if (ExitWindowsEx(EWX_POWEROFF, kReason)) return {true, {}};
        const std::string second = systemMessage(GetLastError());
        return {false, withSystemText("系统拒绝了关机请求（InitiateSystemShutdownEx）。", systemMessage(first)) + "\n" +
                           withSystemText("系统拒绝了关机请求（ExitWindowsEx）。", second)};
    }

    bool showInFileManager(const std::string& path) override {
        if (path.empty()) return false;
        // explorer.exe answers with exit code 1 even when it did what it was asked: only
        // whether it started tells. Else the folder at least.
        if (startProcess({}, L"explorer.exe /select,\"" + backslashed(wide(path)) + L"\"")) return true;
        return openFolder(fs::parentPath(path));
    }

    bool openFolder(const std::string& path) override {
        if (path.empty()) return false;
        return shellOpen(backslashed(wide(path)));
    }

    bool openUrl(const std::string& url) override {
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
        return shellOpen(windows::widen(GbkToUtf8(url)));
    }

    bool startProgram(const std::string& path) override {
        if (path.empty() || !fs::isRegularFile(path)) return false;
        const std::wstring program = backslashed(wide(path));
        return startProcess(program, L"\"" + program + L"\"");
    }
};

} // namespace

std::unique_ptr<Desktop> makeSystemDesktop(SystemDesktopOptions) { return std::make_unique<SystemDesktop>(); }

} // namespace vesk
