#pragma once

// The main window's site option controls as SiteFormValues, both ways. One table
// names, for every field, the control that shows it; reading and showing walk the same
// table, so a field can never be carried one way and forgotten the other.

#include <QString>
#include <functional>
#include <vector>

#include "config/site_form.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace vesk::ui {

class ColourPicker;

class SiteFormControls {
public:
    // Where the column tree of a site is shown.
    struct TreeAccess {
        std::function<ColumnTree()> tree;
        std::function<int()> selection;
        std::function<void(const ColumnTree&, int selection)> show;
    };

    // Finds every control of the table among the descendants of `window`; a missing
    // one is a programming error reported by missingControls().
    SiteFormControls(QWidget& window, TreeAccess tree);

    SiteFormValues read() const;
    void show(const SiteFormValues& values);

    // Names of table controls that were not found (empty when the window is complete).
    const std::vector<QString>& missingControls() const { return missing_; }

private:
    template <class Field, class Widget>
    struct Bound {
        Field SiteFormValues::* field;
        Widget* widget;
    };

    std::vector<Bound<std::string, QLineEdit>> texts_;
    std::vector<Bound<bool, QAbstractButton>> flags_;
    std::vector<Bound<int, QComboBox>> indices_;
    std::vector<Bound<std::string, QAbstractButton>> tags_;
    std::vector<Bound<std::int32_t, ColourPicker>> colours_;
    std::vector<QString> missing_;
    TreeAccess tree_;
};

} // namespace vesk::ui
