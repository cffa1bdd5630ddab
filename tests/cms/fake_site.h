#pragma once

// A fake back end on loopback with a site record and a context pointing at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cms/admin_login.h"
#include "cms/admin_site.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/backend_profiles.h"
#include "support/site_builder.h"
#include "support/temp_dir.h"

namespace vesk::test {

constexpr int kMode2 = 1;  // the access-mode index of the reusable-handle transport

// A small tree: 1 新闻中心 (folder "news") with 2 国内新闻 (Y-m-d) and 3 国际新闻 (ymd);
// 4 体育 (terminal, "Y/m/d").
inline std::vector<fake::Column> smallTree() {
    return {
        {1, 0, "新闻中心", false, "news", "Y-m-d", 1},
        {2, 1, "国内新闻", true, "news/guonei", "Y-m-d", 1},
        {3, 1, "国际新闻", true, "news/guoji", "ymd", 1},
        {4, 0, "体育", true, "tiyu", "Y/m/d", 1},
    };
}

inline fake::Options fakeOptions(fake::SiteEncoding encoding = fake::SiteEncoding::Utf8,
                                 fake::TokenMode tokenMode = fake::TokenMode::Ehash) {
    fake::Options options;
    options.encoding = encoding;
    options.tokenMode = tokenMode;
    options.users = {fake::User{"admin", "secret", 0, "", false}};
    options.columns = smallTree();
    return options;
}

// The profile's release with the user and the small tree.
inline fake::Options fakeOptions(const BackendProfile& profile) {
    fake::Options options = profileOptions(profile);
    options.users = {fake::User{"admin", "secret", 0, "", false}};
    options.columns = smallTree();
    return options;
}

struct FakeSite {
    explicit FakeSite(fake::Options options = fakeOptions()) : backend(options) {
        port = backend.start();
        config = SiteBuilder(backend);
    }

    fake::FakeBackend backend;
    int port = 0;
    SiteConfig config;
};

// The folder the login failure dump goes to, and a context using it.
struct ContextInTemp {
    ContextInTemp() {
        context.accessMode = [this] { return mode; };
        context.programDir = fs::fromNative(folder.path());
    }
    std::string dump() const { return folder.read(fs::toNative(loginFailureDumpName())); }
    bool dumpExists() const { return fs::exists(fs::joinPath(context.programDir, loginFailureDumpName())); }

    TempDir folder;
    int mode = kMode2;
    AdminContext context;
};

} // namespace vesk::test
