#pragma once

// A window's widgets as the control-state store sees them. A widget takes part when
// its objectName names a kind (按钮…, 编辑框…, 选择框…, 单选框…, 组合框…, 列表框…,
// 选择列表框…, 颜色选择器…) and its class can hold that kind's state:
//   按钮       QAbstractButton                     its tag
//   编辑框     QLineEdit, QPlainTextEdit, QTextEdit its plain text
//   选择框     QAbstractButton                     checked
//   单选框     QAbstractButton                     checked
//   组合框     QComboBox                           current index, items, edit text
//   列表框     QListWidget                         items, selected rows
//   选择列表框 QListWidget                         items, current row, ticked rows
//   颜色选择器 any widget with an int "colour" property (ColourPicker)
// A widget's tag is its "tag" property. Widgets of owned windows (children that are
// windows themselves) belong to those windows and are left out.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "config/control_state_store.h"

class QWidget;

namespace vesk::ui {

inline constexpr char kTagProperty[] = "tag";
QString tagOf(const QWidget& widget);
void setTag(QWidget& widget, const QString& tag);
// The tag that keeps a control out of the saved state.
QString noSaveTag();

// Multi-line widget text and engine text: line breaks are "\n" in widgets, CR LF in
// the engine.
std::string plainTextToGbk(const QString& text);
QString plainTextFromGbk(std::string_view gbk);

class WidgetControls final : public ControlAccess {
public:
    // The controls are those `window` holds now.
    explicit WidgetControls(QWidget& window);

    int controlCount() const override;
    std::string controlName(int index) const override;
    ControlState controlState(int index) const override;
    void setControlState(int index, const ControlState& state) override;

private:
    struct Control {
        QWidget* widget;
        std::string name;  // GBK
        ControlKind kind;
    };
    std::vector<Control> controls_;
};

// The store's walk over a window's widgets, with the section named as the window does.
void saveWindowControls(ConfigFile& file, QWidget& window, const QString& section,
                        const ControlStoreOptions& options = {});
void restoreWindowControls(ConfigFile& file, QWidget& window, const QString& section,
                           const ControlStoreOptions& options = {});

} // namespace vesk::ui
