#pragma once

// What the batch tools window reaches in the main window that owns it. Everything here
// is called on the window thread.

#include "cms/admin_site.h"
#include "config/config_file.h"
#include "config/site_form.h"
#include "config/site_list.h"

namespace vesk::ui {

class BatchHost {
public:
    virtual ~BatchHost() = default;

    virtual SiteList& siteList() = 0;
    virtual ConfigFile& configFile() = 0;
    // The program directory, and the access mode read from the run options at each
    // request: the context may go to a worker thread and outlive the window.
    virtual AdminContext adminContext() const = 0;

    // Makes the row current and shows its record in the controls (the list's select).
    virtual void selectSiteRow(int row) = 0;
    // The site as the controls show it now, edits not yet saved included.
    virtual SiteConfig shownSite() const = 0;
    // The option controls as values, and back: the defaults of a batch import's lines.
    virtual SiteFormValues formValues() const = 0;
    virtual void showFormValues(const SiteFormValues& values) = 0;

    // 分组框3 (the site list and the site options), off while a batch operation runs.
    virtual void setSiteGroupEnabled(bool enabled) = 0;
    // An update run holds the list: operations that change it wait for its end.
    virtual bool runGoingOn() const = 0;
    // The list changed outside the form (imported rows, column trees read): save it now.
    virtual bool saveSiteList() = 0;
    // Between these the list's view need not follow every row added or made current:
    // many lines go in at once, and it catches up at the release, before the window
    // thread does anything else (a view that follows each one lays out every row each
    // time).
    virtual void holdListView() {}
    virtual void releaseListView() {}
};

} // namespace vesk::ui
