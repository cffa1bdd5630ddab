#pragma once

// The main window's site option controls as SiteFormValues, both ways. Each control is
// bound to its field where the window creates it (bind returns the control, so the
// binding sits in the builder's own line); reading and showing walk the same bindings,
// so a field can never be carried one way and forgotten the other.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "config/site_form.h"
#include "ui/shared/colour_picker.h"

namespace vesk::ui {

class ColumnTreePanel;

class SiteFormControls {
public:
    using F = SiteFormValues;

    // A text box shows a text field.
    template <std::derived_from<QLineEdit> Box>
    Box* bind(std::string F::* field, Box* box) {
        texts_.push_back({field, box});
        return box;
    }
    // A check box or a radio button shows a flag.
    template <std::derived_from<QAbstractButton> Button>
    Button* bind(bool F::* field, Button* button) {
        flags_.push_back({field, button});
        return button;
    }
    // A drop-down shows a choice as its current index.
    template <std::derived_from<QComboBox> Box>
    Box* bind(int F::* field, Box* box) {
        indices_.push_back({field, box});
        return box;
    }
    ColourPicker* bind(std::int32_t F::* field, ColourPicker* picker) {
        colours_.push_back({field, picker});
        return picker;
    }
    // A button that keeps a list for the dialog it opens, in its tag.
    template <std::derived_from<QAbstractButton> Button>
    Button* bindList(std::string F::* field, Button* button) {
        lists_.push_back({field, button});
        return button;
    }
    // The tree shows the column tree and its current item.
    ColumnTreePanel* bindTree(ColumnTreePanel* panel) {
        tree_ = panel;
        return panel;
    }

    SiteFormValues read() const;
    void show(const SiteFormValues& values);

private:
    template <class Field, class Widget>
    struct Bound {
        Field F::* field;
        Widget* widget;
    };

    std::vector<Bound<std::string, QLineEdit>> texts_;
    std::vector<Bound<bool, QAbstractButton>> flags_;
    std::vector<Bound<int, QComboBox>> indices_;
    std::vector<Bound<std::string, QAbstractButton>> lists_;
    std::vector<Bound<std::int32_t, ColourPicker>> colours_;
    ColumnTreePanel* tree_ = nullptr;
};

} // namespace vesk::ui
