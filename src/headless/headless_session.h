#pragma once

// What every subcommand of the command-line program shares: the configuration file
// opened with its lock (held for the session's life, so the window refuses it
// meanwhile), its sites and global settings, the output in UTF-8 (plain lines and rows
// like the run log's: time TAB label TAB message), and the exit codes.
//
// Threads: the printing calls may come from any thread; the rest belongs to the thread
// that opened the session.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cms/admin_site.h"
#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_list.h"
#include "engine/run_observer.h"

namespace vesk {

namespace headless {
inline constexpr int kExitDone = 0;
inline constexpr int kExitLinesFailed = 1;  // sites add: done, but lines were refused (listed with why)
inline constexpr int kExitUsage = 2;      // bad arguments, or a configuration that cannot be opened
inline constexpr int kExitNotSaved = 3;   // done, but the configuration, the run log, the export or the output could not be written
// A file of a list (column names, site lines, a password) beyond any real one (a
// million lines) is refused unread.
inline constexpr std::uint64_t kMaxListFileBytes = std::uint64_t{16} << 20;
} // namespace headless

class HeadlessSession {
public:
    HeadlessSession(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    // Opens `path` (engine text) as the program's configuration and loads its settings
    // and sites; its folder is the program directory. kExitDone, else kExitUsage with
    // the reason on the error stream. A configuration that reads as no site is warned
    // of there too, and kept among notes().
    int open(const std::string& path);
    // Makes a new configuration at `path` (engine text) as the window first saves one:
    // its first-start global settings and no site; then it is open like open()'s. A
    // path that exists is refused and left alone (kExitUsage), and so is one whose
    // folder is missing; kExitNotSaved when the file could not be written.
    int create(const std::string& path);

    ConfigFile& config() { return config_; }
    SiteList& sites() { return sites_; }
    const SiteList& sites() const { return sites_; }
    GlobalSettings& settings() { return settings_; }
    const std::string& configPath() const { return configPath_; }
    const std::string& programDir() const { return programDir_; }
    // What the back-end work of a command runs with: the stored access mode, the login
    // failure dump beside the configuration.
    AdminContext adminContext() const;
    // Warnings of the opening, for the first rows of a run's log.
    const std::vector<std::string>& notes() const { return notes_; }
    // The file holds text but reads as no site (not GBK, or not CR LF): writing the
    // site list into it would only mix new sections into what could not be read.
    bool readsAsNoSite() const { return readsAsNoSite_; }

    // GBK text as UTF-8 lines (one per line of the text) on the output or error stream.
    void print(const std::string& gbk);
    void printError(const std::string& gbk);
    void printRow(const LogRow& row);
    // A row stamped with the time now.
    void printRow(const std::string& label, const std::string& message);

    // Whether a write to the output stream failed (its reader went away, a full disk):
    // the printing there ended with it, the work did not.
    bool outputLost() const;
    // The exit status for a command that ended with `code`: kExitNotSaved instead of
    // kExitDone when output was lost, which is then said on the error stream.
    int finish(int code);

    // Writes the site list. False when that failed: the reason is on the error stream
    // and in `message` ("配置文件无法写入：<path>（<reason>）").
    bool saveSites(std::string& message);
    // The reason for a write of the configuration that failed with `error`, told on the
    // error stream.
    std::string notSaved(int error);

private:
    // Opens and locks the store; `failure` + path is said when that fails.
    int openStore(const std::string& path, const std::string& failure);
    void write(std::FILE* f, const std::string& gbk);

    std::FILE* out_;
    std::FILE* err_;
    mutable std::mutex printing_;
    bool outputLost_ = false;  // guarded by printing_
    int outputError_ = 0;      // guarded by printing_
    std::string configPath_;
    std::string programDir_;
    ConfigFile config_;
    SiteList sites_;
    GlobalSettings settings_;
    std::vector<std::string> notes_;
    bool readsAsNoSite_ = false;
};

} // namespace vesk
