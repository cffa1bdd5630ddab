// Batch import lines as they are pasted or given in a file: any bytes, split into lines
// as the command line splits them, each line through the import as the window adds it.
// A line either adds exactly one site whose record the window's controls can hold, or
// fails with a reason and adds none; a line with a value the window could not hold
// leaves the form as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/site_import.h"
#include "config/site_list.h"
#include "headless/headless_batch.h"
#include "http/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SiteList list;
    BatchSiteImport batch;
    SiteFormValues form = writeToControls(firstStartSiteConfig());
    int lines = 0;
    for (const std::string& line : namesFromText(decodeText(bytes, TextCharset::Detect).text)) {
        if (++lines > 200) break;
        const int before = list.size();
        const SiteFormValues shown = form;
        const bool refused = !importLineProblem(parseSiteImportLine(line)).empty();
        const int row = batch.addLine(list, form, line);
        if (row < 0) {
            if (list.size() != before || batch.failedLines().empty() || batch.failedLines().back().reason.empty())
                std::abort();
            if (refused && !(form == shown)) std::abort();
            continue;
        }
        if (refused || row != before || list.size() != before + 1) std::abort();
        const SiteConfig& site = list.config(row);
        for (const char c : SiteKey(site))
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        if (static_cast<int>(site.siteEncoding) < 0 || static_cast<int>(site.siteEncoding) > 1) std::abort();
        if (site.securityQuestion < 0 || site.securityQuestion > 7) std::abort();
        if (site.fileEncoding < 0 || site.fileEncoding > 4) std::abort();
        if (site.postLimit < 0) std::abort();
        if (!(site.intervalMin >= 0 && site.intervalMin <= 86400) || !(site.intervalMax >= 0 && site.intervalMax <= 86400))
            std::abort();
        if (list.findSiteKey(SiteKey(site)) != row) std::abort();
        if (!list.modifySite(form, false, row).ok()) std::abort();
    }
    return 0;
}
