/*
 * Holds the settings as the host's texts and turns them into numbers at each read. update()
 * replaces the whole set under the lock that read() takes, so a change counts from the engine's
 * next question on.
 */
#include "engine/run_options.h"

#include <algorithm>

#include "text/text_helpers.h"

namespace vesk {

// "5" gives 5, while "0" and "-3" both give 1.
int parallelSitesFromText(std::string_view text) { return std::max(1, TextToInt(text)); }
float loopIntervalFromText(std::string_view text) { return TextToFloat(text); }
// Has no lower bound: 0 and negative numbers pass through, and the site worker takes them as no
// limit.
int globalCountFromText(std::string_view text) { return TextToInt(text); }

void SettingsRunOptions::update(const GlobalSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

// A copy made under one lock, for options that must belong together; separate getters may fall on
// either side of an update().
GlobalSettings SettingsRunOptions::settings() const {
    return read([](const GlobalSettings& s) { return s; });
}

bool SettingsRunOptions::synchronousLoop() const {
    return read([](const GlobalSettings& s) { return s.synchronousLoop; });
}
float SettingsRunOptions::loopIntervalSeconds() const {
    return read([](const GlobalSettings& s) { return loopIntervalFromText(s.loopInterval); });
}
int SettingsRunOptions::parallelSites() const {
    return read([](const GlobalSettings& s) { return parallelSitesFromText(s.parallelSites); });
}
bool SettingsRunOptions::globalCountEnabled() const {
    return read([](const GlobalSettings& s) { return s.globalCountEnabled; });
}
int SettingsRunOptions::globalCount() const {
    return read([](const GlobalSettings& s) { return globalCountFromText(s.globalCount); });
}
bool SettingsRunOptions::postInReadOrder() const {
    return read([](const GlobalSettings& s) { return s.postInReadOrder; });
}
bool SettingsRunOptions::retryOnFailure() const {
    return read([](const GlobalSettings& s) { return s.retryOnFailure; });
}
bool SettingsRunOptions::shutdownWhenDone() const {
    return read([](const GlobalSettings& s) { return s.shutdownWhenDone; });
}
AccessMode SettingsRunOptions::accessMode() const {
    return read([](const GlobalSettings& s) { return accessModeFromIndex(s.accessMode); });
}

} // namespace vesk
