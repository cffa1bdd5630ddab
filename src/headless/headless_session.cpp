#include "headless/headless_session.h"

#include <algorithm>
#include <cerrno>

#include "config/config_store.h"
#include "engine/config_warning.h"
#include "platform/file_system.h"
#include "text/charset.h"
#include "text/date_time.h"
#include "text/text_helpers.h"

namespace vesk {

int HeadlessSession::openStore(const std::string& path, const std::string& failure) {
    switch (config_.open(path)) {
    case ConfigOpenResult::Opened: break;
    case ConfigOpenResult::InUse: printError(configInUseMessage(path)); return headless::kExitUsage;
    case ConfigOpenResult::Failed:
        printError(failure + path + " (" + config_.openFailure() + ")");
        return headless::kExitUsage;
    }
    configPath_ = path;
    programDir_ = fs::parentPath(path);
    if (programDir_.empty()) programDir_ = ".";
    sites_.setStore(&config_);
    return headless::kExitDone;
}

int HeadlessSession::open(const std::string& path) {
    const std::string failure = "cannot open the configuration file: ";
    // Not made here when missing: that is init's work.
    if (fs::isDirectory(path) || !fs::exists(path)) {
        printError(failure + path + " (" + fs::errorText(fs::isDirectory(path) ? EISDIR : ENOENT) + ")");
        return headless::kExitUsage;
    }
    if (const int code = openStore(path, failure); code != headless::kExitDone) return code;
    settings_ = loadGlobalSettings(config_, GlobalSettings{});
    const SiteListLoad loaded = loadSiteList(config_, sites_);
    // A site without its tree would post to no column, and a save would write the
    // empty tree over the file: nothing runs on such a configuration.
    if (!loaded.unreadSideFiles.empty()) {
        for (const std::string& problem : loaded.unreadSideFiles) printError(problem);
        return headless::kExitUsage;
    }
    // Saves keep the row the window had selected.
    sites_.setCurrentRow(loaded.currentRow);
    if (std::string warning = unreadSitesWarning(path, config_.text(), loaded.added); !warning.empty()) {
        printError(warning);
        notes_.push_back(std::move(warning));
        readsAsNoSite_ = true;
    }
    return headless::kExitDone;
}

int HeadlessSession::create(const std::string& path) {
    if (fs::exists(path)) {
        printError("the configuration file exists already and is left as it is: " + path);
        return headless::kExitUsage;
    }
    const std::string folder = fs::parentPath(path).empty() ? std::string(".") : fs::parentPath(path);
    if (!fs::isDirectory(folder)) {
        printError("no such folder for the configuration file: " + folder);
        return headless::kExitUsage;
    }
    if (const int code = openStore(path, "cannot create the configuration file: "); code != headless::kExitDone)
        return code;
    settings_ = GlobalSettings{};
    if (!globalSave(config_, settings_, sites_)) {
        notSaved(config_.writeError());
        // An empty file left behind would be refused by the next init.
        config_.close();
        fs::removeFile(path);
        return headless::kExitNotSaved;
    }
    return headless::kExitDone;
}

void HeadlessSession::write(std::FILE* f, const std::string& gbk) {
    // Summaries come with CR LF line ends; a terminal wants LF, and one at the end.
    std::string text = ReplaceAll(gbk, "\r\n", "\n");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string utf8 = GbkToUtf8(text) + "\n";
    std::lock_guard lock(printing_);
    if (f == out_ && outputLost_) return;
    errno = 0;
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), f) == utf8.size() && std::fflush(f) == 0;
    // Lost output ends the printing, never the work: the run log keeps every row.
    if (!written && f == out_) {
        outputLost_ = true;
        outputError_ = errno;
    }
}

bool HeadlessSession::outputLost() const {
    std::lock_guard lock(printing_);
    return outputLost_;
}

int HeadlessSession::finish(int code) {
    int error = 0;
    {
        std::lock_guard lock(printing_);
        if (!outputLost_) return code;
        error = outputError_;
    }
    printError("standard output could not be written (" + fs::errorText(error) + "); what followed is missing there");
    return code == headless::kExitDone ? headless::kExitNotSaved : code;
}

void HeadlessSession::print(const std::string& gbk) { write(out_, gbk); }

void HeadlessSession::printError(const std::string& gbk) { write(err_, gbk); }

void HeadlessSession::printRow(const LogRow& row) {
    // A row is one line: a caption's own line breaks become blanks.
    std::string message = ReplaceAll(row.message, "\r\n", " ");
    std::replace(message.begin(), message.end(), '\n', ' ');
    write(out_, row.time + "\t" + row.label + "\t" + message);
}

void HeadlessSession::printRow(const std::string& label, const std::string& message) {
    printRow(LogRow{formatDateTime(2, "", DateTime::now()), label, message});
}

AdminContext HeadlessSession::adminContext() const {
    AdminContext context;
    context.accessMode = [mode = settings_.accessMode] { return mode; };
    context.programDir = programDir_;
    return context;
}

bool HeadlessSession::saveSites(std::string& message) {
    if (saveSiteList(config_, sites_)) return true;
    message = notSaved(config_.writeError());
    return false;
}

std::string HeadlessSession::notSaved(int error) {
    std::string message = "配置文件无法写入：" + configPath_ + "（" + fs::errorText(error) + "）";
    printError(message);
    return message;
}

} // namespace vesk
