#include "config/site_config.h"

namespace vesk {

SiteConfig firstStartSiteConfig() {
    SiteConfig site;
    site.domain = "www.example.com";
    site.infoSource = "http://www.example.com";
    site.authorList = "Tessivane";
    site.articleDir = "C:\\用于更新的文章所在目录";
    return site;
}

std::string SiteKey(const SiteConfig& site) { return site.domain + "(" + site.userName + ")"; }

} // namespace vesk
