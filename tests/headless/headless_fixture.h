/*
 * Prepares everything on disk in the constructor, so a test can hand configPath straight to a
 * headless command. The back end is started first, because the site row is built from it; then the
 * article is written, and the settings and the site list are saved into one configuration file.
 */
#pragma once

// A program directory whose configuration holds one ticked site of one article on a
// fake back end, for the headless commands in-process.

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "config/config_store.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/recording_desktop.h"
#include "support/site_builder.h"
#include "support/temp_dir.h"

namespace vesk::test {

class HeadlessFixture : public ::testing::Test {
protected:
    // Derived fixtures pass their settings here, since they are already saved when the test body
    // begins.
    explicit HeadlessFixture(const GlobalSettings& settings = {})
        : programDir(fs::fromNative(dir.path())), configPath(fs::joinPath(programDir, "c.ini")) {
        fake::Options o;
        o.users = {{"admin", "secret"}};
        o.columns = fake::demoColumns();
        backend = std::make_unique<fake::FakeBackend>(o);
        EXPECT_GT(backend->start(), 0);
        const std::string folder = fs::joinPath(programDir, "a");
        fs::createDirectories(folder);
        fs::writeFile(fs::joinPath(folder, "1.txt"), "正文");
        ConfigFile file;
        EXPECT_EQ(file.open(configPath), ConfigOpenResult::Opened);
        EXPECT_TRUE(saveGlobalSettings(file, settings));
        SiteList list;
        list.appendLoaded(SiteBuilder(*backend).articles(folder).columns("2").quiet());
        EXPECT_TRUE(saveSiteList(file, list));
    }

    // Must stay the first member: both paths are initialised from it, and being destroyed last it
    // outlives the back end.
    TempDir dir;
    std::string programDir, configPath;
    std::unique_ptr<fake::FakeBackend> backend;
    RecordingDesktop desktop;
};

} // namespace vesk::test
