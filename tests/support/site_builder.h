#pragma once

// A site record that logs in to a fake back end, built up by what a test cares about:
//   SiteConfig s = test::SiteBuilder(backend).user("u1").articles(folder).quiet();

#include <functional>
#include <string>

#include "config/site_config.h"
#include "fake_backend/fake_backend.h"

namespace vesk::test {

class SiteBuilder {
public:
    // The back end's address, admin directory, encoding and scheme, and its first user
    // with that user's question, answer and the site's login code.
    explicit SiteBuilder(const fake::FakeBackend& backend) : SiteBuilder(backend.domain(), backend.options()) {}
    SiteBuilder(std::string domain, const fake::Options& options) {
        site_.domain = std::move(domain);
        site_.adminDir = options.adminDir;
        site_.siteEncoding = options.encoding == fake::SiteEncoding::Utf8 ? SiteCharset::Utf8 : SiteCharset::Gbk;
        site_.useHttps = options.https;
        site_.loginAuthCode = options.loginAuth;
        if (!options.users.empty()) {
            const fake::User& u = options.users.front();
            site_.userName = u.name;
            site_.password = u.password;
            site_.securityQuestion = u.question;
            site_.securityAnswer = u.answer;
        }
    }

    SiteBuilder& user(std::string name, std::string password = "secret") {
        site_.userName = std::move(name);
        site_.password = std::move(password);
        site_.securityQuestion = 0;
        site_.securityAnswer.clear();
        return *this;
    }
    SiteBuilder& articles(std::string folder, std::string filter = "*.txt") {
        site_.articleDir = std::move(folder);
        site_.fileFilter = std::move(filter);
        return *this;
    }
    SiteBuilder& columns(std::string ids) {
        site_.columnIds = std::move(ids);
        return *this;
    }
    // Posts and nothing around them: no pauses, no refresh, no keywords, tags or summary.
    SiteBuilder& quiet() {
        site_.intervalMin = site_.intervalMax = 0.0f;
        site_.refreshMode = RefreshMode::Never;
        site_.keywordMode = WordMode::Empty;
        site_.tagMode = WordMode::Empty;
        site_.summaryLenMin = site_.summaryLenMax = 0;
        return *this;
    }
    SiteBuilder& with(const std::function<void(SiteConfig&)>& change) {
        change(site_);
        return *this;
    }

    const SiteConfig& build() const { return site_; }
    operator SiteConfig() const { return site_; }

private:
    SiteConfig site_;
};

} // namespace vesk::test
