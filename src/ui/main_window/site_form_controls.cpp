/*
 * Copies values between the bound controls and a SiteFormValues by walking the binding lists,
 * where each entry pairs a member pointer with its widget; text is GBK in the values and QString
 * in the widgets.
 */
#include "ui/main_window/site_form_controls.h"

#include "ui/main_window/column_tree_panel.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

SiteFormValues SiteFormControls::read() const {
    SiteFormValues v;
    // b.field is a pointer to a member, so v.*b.field is the field of v that this box was bound
    // to.
    for (const auto& b : texts_) v.*b.field = toGbk(b.widget->text());
    for (const auto& b : flags_) v.*b.field = b.widget->isChecked();
    for (const auto& b : indices_) v.*b.field = b.widget->currentIndex();
    for (const auto& b : lists_) v.*b.field = toGbk(tagOf(*b.widget));
    for (const auto& b : colours_) v.*b.field = b.widget->colour();
    // Without a bound tree the two tree fields keep the defaults of SiteFormValues.
    if (tree_) {
        v.columnTree = tree_->tree();
        v.columnTreeSelection = tree_->selection();
    }
    return v;
}

void SiteFormControls::show(const SiteFormValues& v) {
    for (const auto& b : texts_) {
        b.widget->setText(fromGbk(v.*b.field));
        b.widget->setCursorPosition(0);  // long paths show their beginning
    }
    // An exclusive radio button cannot be unchecked by itself: checking its partner
    // does that.
    for (const auto& b : flags_)
        if (v.*b.field || !b.widget->autoExclusive()) b.widget->setChecked(v.*b.field);
    // An index of -1, which read() yields for a drop-down without a choice, clears the selection
    // here.
    for (const auto& b : indices_) b.widget->setCurrentIndex(v.*b.field);
    for (const auto& b : lists_) setTag(*b.widget, fromGbk(v.*b.field));
    for (const auto& b : colours_) b.widget->setColour(v.*b.field);
    if (tree_) tree_->showTree(v.columnTree, v.columnTreeSelection);
}

} // namespace vesk::ui
