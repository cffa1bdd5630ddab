#pragma once

// The main window as the batch tools window sees it: a real site list on a real
// configuration file, the option controls as values, and a record of what the window
// asked for. Window thread only.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "ui/batch_tools/batch_host.h"

namespace vesk::ui::test {

class FakeBatchHost final : public BatchHost {
public:
    FakeBatchHost(ConfigFile& config, std::string programDir)
        : config_(config), list_(&config), programDir_(std::move(programDir)) {}

    SiteList& siteList() override { return list_; }
    ConfigFile& configFile() override { return config_; }
    AdminContext adminContext() const override {
        AdminContext context;
        context.programDir = programDir_;
        context.accessMode = [mode = accessMode] { return mode->load(); };
        return context;
    }
    void selectSiteRow(int row) override {
        selectedRows.push_back(row);
        show(row);
    }
    SiteConfig shownSite() const override { return readFromControls(shown); }
    SiteFormValues formValues() const override { return shown; }
    void showFormValues(const SiteFormValues& values) override { shown = values; }
    void setSiteGroupEnabled(bool enabled) override { groupStates.push_back(enabled); }
    bool runGoingOn() const override { return runGoing; }
    bool saveSiteList() override {
        ++saves;
        return vesk::saveSiteList(config_, list_);
    }

    // Appends a site as loading does; returns its row.
    int add(SiteConfig site, bool ticked) {
        site.enabled = ticked;
        return list_.appendLoaded(std::move(site));
    }
    // Makes the row current and shows it, as a click in the list would.
    void show(int row) {
        list_.selectRow(row);
        shown = writeToControls(list_.config(row));
    }

    SiteFormValues shown;
    std::shared_ptr<std::atomic<int>> accessMode = std::make_shared<std::atomic<int>>(1);
    bool runGoing = false;
    std::vector<int> selectedRows;   // every selectSiteRow, in order
    std::vector<bool> groupStates;   // every setSiteGroupEnabled, in order
    int saves = 0;

private:
    ConfigFile& config_;
    SiteList list_;
    std::string programDir_;
};

} // namespace vesk::ui::test
