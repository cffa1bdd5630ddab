#pragma once

// The releases the admin client talks to, as the fake back end plays them: the one
// table that the tests of every back-end operation run over.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fake_backend/fake_backend.h"

namespace vesk::test {

struct BackendProfile {
    const char* name;
    fake::Version version;
    fake::SiteEncoding encoding;
    bool actionTokens;  // 8.0's per-action tokens, switched on as installed
};

inline const BackendProfile kBackendProfiles[] = {
    {"V70Gbk", fake::Version::V70, fake::SiteEncoding::Gbk, false},
    {"V70Utf8", fake::Version::V70, fake::SiteEncoding::Utf8, false},
    {"V75Gbk", fake::Version::V75, fake::SiteEncoding::Gbk, false},
    {"V75Utf8", fake::Version::V75, fake::SiteEncoding::Utf8, false},
    {"V80", fake::Version::V80, fake::SiteEncoding::Utf8, true},
    {"V80NoActionTokens", fake::Version::V80, fake::SiteEncoding::Utf8, false},
};

// A stock installation of the profile's release, without users or columns.
inline fake::Options profileOptions(const BackendProfile& profile) {
    fake::Options options = fake::versionOptions(profile.version, profile.encoding);
    options.actionTokens = profile.actionTokens;
    return options;
}

inline const BackendProfile& backendProfile(std::string_view name) {
    for (const BackendProfile& profile : kBackendProfiles)
        if (profile.name == name) return profile;
    ADD_FAILURE() << "no profile " << name;
    return kBackendProfiles[0];
}

inline std::string profileName(const testing::TestParamInfo<BackendProfile>& info) { return info.param.name; }

inline bool demandsActionTokens(const BackendProfile& profile) {
    return profile.version == fake::Version::V80 && profile.actionTokens;
}

} // namespace vesk::test
