#pragma once

// Saving and restoring the state of a window's controls by their names. A control's
// kind is told by the first characters of its name (按钮, 编辑框, 选择框, 单选框,
// 组合框, 列表框, 选择列表框, 颜色选择器); each Qt window only adapts its widgets to
// ControlAccess.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

namespace vesk {

enum class ControlKind { Other, Button, EditBox, CheckBox, RadioButton, ComboBox, ListBox, CheckListBox, ColourPicker };

ControlKind controlKindOf(std::string_view name);

// What the store reads from and gives back to one control. Each kind uses its part:
// a button its tag, an edit box its text, check boxes and radio buttons `checked`, a
// drop-down its current index, items and (editable ones) text, a list box its items
// and selected rows, a check list its items, current row and ticked rows, a colour
// picker its colour.
struct ControlState {
    std::string tag;
    std::string text;
    bool checked = false;
    int currentIndex = -1;
    std::vector<std::string> items;
    std::vector<int> marked;  // list box: selected rows; check list: ticked rows (0-based)
    std::int32_t colour = 0;

    bool operator==(const ControlState&) const = default;
};

// The controls of one window, as the window adapts them.
class ControlAccess {
public:
    virtual ~ControlAccess() = default;
    virtual int controlCount() const = 0;
    virtual std::string controlName(int index) const = 0;  // GBK
    virtual ControlState controlState(int index) const = 0;
    virtual void setControlState(int index, const ControlState& state) = 0;
};

struct ControlStoreOptions {
    std::vector<std::string> skip;  // names not to save or restore
    bool withComboLists = false;    // also the items of drop-downs
    bool withComboText = false;     // also the edit text of drop-downs
};

// Both set the file's current section to `section`. Controls whose tag is "禁止保存"
// are left out; edit boxes and buttons whose tag is "字节集方式" go to side files.
void saveControls(ConfigFile& file, const ControlAccess& window, std::string_view section,
                  const ControlStoreOptions& options = {});
void restoreControls(ConfigFile& file, ControlAccess& window, std::string_view section,
                     const ControlStoreOptions& options = {});

// One check box or radio button under its own name in the current section; restoring
// keeps the present state when the key is missing.
bool saveCheckBox(ConfigFile& file, std::string_view name, bool checked);
bool restoreCheckBox(const ConfigFile& file, std::string_view name, bool current);
bool saveRadio(ConfigFile& file, std::string_view name, bool checked);
bool restoreRadio(const ConfigFile& file, std::string_view name, bool current);

} // namespace vesk
