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
    case ConfigOpenResult::Failed: printError(failure + path); return headless::kExitUsage;
    }
    configPath_ = path;
    programDir_ = fs::parentPath(path);
    if (programDir_.empty()) programDir_ = ".";
    sites_.setStore(&config_);
    return headless::kExitDone;
}

int HeadlessSession::open(const std::string& path) {
    if (!fs::isRegularFile(path)) {
        printError("cannot open the configuration file: " + path);
        return headless::kExitUsage;
    }
    if (const int code = openStore(path, "cannot open the configuration file: "); code != headless::kExitDone)
        return code;
    settings_ = loadGlobalSettings(config_, GlobalSettings{});
    const SiteListLoad loaded = loadSiteList(config_, sites_);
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
        notSaved(errno);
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
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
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

bool HeadlessSession::saveSites(std::string& message) {
    if (saveSiteList(config_, sites_)) return true;
    message = notSaved(errno);
    return false;
}

std::string HeadlessSession::notSaved(int error) {
    // The store gives no reason of its own; errno is still that of the write it failed on.
    std::string message = "配置文件无法写入：" + configPath_ + "（" + fs::errorText(error) + "）";
    printError(message);
    return message;
}

} // namespace vesk
