#pragma once

// A Desktop that only records what it was asked to do; nothing reaches the machine.

#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace vesk::test {

class RecordingDesktop final : public Desktop {
public:
    // What shutDown() answers, and what the other actions do.
    ShutdownResult shutDownAnswer{true, {}};
    bool actionsSucceed = true;

    ShutdownResult shutDown() override {
        record("shutDown", {});
        return shutDownAnswer;
    }
    bool showInFileManager(const std::string& path) override { return record("showInFileManager", path); }
    bool openFolder(const std::string& path) override { return record("openFolder", path); }
    bool openUrl(const std::string& url) override { return record("openUrl", url); }
    bool startProgram(const std::string& path) override { return record("startProgram", path); }

    // "action argument" per call, in order.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    bool record(const std::string& action, const std::string& argument) {
        std::lock_guard lock(mutex_);
        calls_.push_back(argument.empty() ? action : action + " " + argument);
        return actionsSucceed;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

} // namespace vesk::test
