/*
 * Saves and restores the controls of a window, taking each one's kind and its keys from its name.
 * Both directions walk the controls by index, pass over unknown kinds and skipped controls, and
 * switch on the kind with the same keys, so a change to a key or format in one switch must be made
 * in the other. Saving is one batch. Restoring uses the control's present state as the default of
 * each read, then hands the whole state back. The helpers for single boxes at the end work in
 * whatever section is current.
 */
#include "config/control_state_store.h"

#include <algorithm>

#include "config/site_fields.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr std::string_view kNoSave = "禁止保存";
constexpr std::string_view kBytesMode = "字节集方式";

// substr stops at the end of the name, so a name shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Rows 0, 2 and 5 become "0,2,5"; no rows give an empty text, which splitIndices turns back into
// no rows.
std::string joinIndices(const std::vector<int>& indices) {
    std::string out;
    for (int i : indices) {
        if (!out.empty()) out += ',';
        out += IntToText(i);
    }
    return out;
}

std::vector<int> splitIndices(std::string_view text) {
    std::vector<int> out;
    if (text.empty()) return out;
    for (const std::string& part : SplitText(text, ",")) {
        // Blank parts are dropped, not read as numbers, so "0,,3" gives two rows and not three.
        if (TrimBlanks(part).empty()) continue;
        out.push_back(TextToInt(part));
    }
    return out;
}

// A list's items in a side file: one per line.
std::string joinItems(const std::vector<std::string>& items) {
    // The separator is CR LF, so an item must not hold one itself, or it comes back as two items.
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += "\r\n";
        out += items[i];
    }
    return out;
}

std::vector<std::string> splitItems(std::string_view bytes) { return SplitText(bytes, "\r\n"); }

// Judged by the tag the control has now and by its full name, in saving and restoring alike.
bool skipped(const ControlStoreOptions& options, const std::string& name, const ControlState& state) {
    return state.tag == kNoSave || std::find(options.skip.begin(), options.skip.end(), name) != options.skip.end();
}

} // namespace

ControlKind controlKindOf(std::string_view name) {
    // Whole prefixes only: a check list's name begins like a check box's (选择...) and
    // holds a list box's (列表框), and must be neither.
    struct Prefix {
        std::string_view text;
        ControlKind kind;
    };
    // No prefix here begins another, so the order of the table does not matter. A new prefix that
    // does begin another must come after the longer one, since the first match wins. "选择列表框1"
    // already differs from "选择框" at the third character.
    static const Prefix kPrefixes[] = {
        {"选择列表框", ControlKind::CheckListBox}, {"颜色选择器", ControlKind::ColourPicker},
        {"编辑框", ControlKind::EditBox},          {"选择框", ControlKind::CheckBox},
        {"单选框", ControlKind::RadioButton},      {"组合框", ControlKind::ComboBox},
        {"列表框", ControlKind::ListBox},          {"按钮", ControlKind::Button},
    };
    for (const Prefix& p : kPrefixes)
        if (startsWith(name, p.text)) return p.kind;
    return ControlKind::Other;
}

void saveControls(ConfigFile& file, const ControlAccess& window, std::string_view section,
                  const ControlStoreOptions& options) {
    ConfigFile::Batch batch(file);
    file.setSection(section);
    for (int i = 0; i < window.controlCount(); ++i) {
        const std::string name = window.controlName(i);
        const ControlKind kind = controlKindOf(name);
        // Tested before controlState, so the window is not asked for the state of controls that
        // have no stored form.
        if (kind == ControlKind::Other) continue;
        const ControlState st = window.controlState(i);
        if (skipped(options, name, st)) continue;
        const bool bytesMode = st.tag == kBytesMode;
        switch (kind) {
        case ControlKind::Button: {
            const std::string key = name + ".标记";
            if (bytesMode) file.writeBytes(key, st.tag);
            else file.writeText(key, st.tag);
            break;
        }
        case ControlKind::EditBox:
            // A value in the INI text ends at its first CR LF, so a text of several lines needs
            // the side file to come back whole.
            if (bytesMode) file.writeBytes(name, st.text);
            else file.writeText(name, st.text);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: file.writeBool(name, st.checked); break;
        case ControlKind::ComboBox:
            file.writeNumber(name, st.currentIndex);
            // The items are joined with CR LF, which would end a value in the INI text, so lists
            // go to side files while indices stay in the text.
            if (options.withComboLists) file.writeBytes(name + ".列表", joinItems(st.items));
            if (options.withComboText) file.writeText(name + ".内容", st.text);
            break;
        case ControlKind::ListBox:
            file.writeBytes(name, joinItems(st.items));
            file.writeText(name + ".选中", joinIndices(st.marked));
            break;
        case ControlKind::CheckListBox:
            file.writeBytes(name, joinItems(st.items));
            // For a check list, ".选中" is one number, the current row, and the ticked rows go under
            // ".打勾". For a list box, the same ".选中" holds a comma list of rows.
            file.writeNumber(name + ".选中", st.currentIndex);
            file.writeText(name + ".打勾", joinIndices(st.marked));
            break;
        // Numbers are kept with 13 significant digits, and a 32-bit colour has at most 10, so it
        // comes back exactly.
        case ControlKind::ColourPicker: file.writeNumber(name, st.colour); break;
        case ControlKind::Other: break;
        }
    }
    batch.commit();
}

void restoreControls(ConfigFile& file, ControlAccess& window, std::string_view section,
                     const ControlStoreOptions& options) {
    file.setSection(section);
    for (int i = 0; i < window.controlCount(); ++i) {
        const std::string name = window.controlName(i);
        const ControlKind kind = controlKindOf(name);
        if (kind == ControlKind::Other) continue;
        // Starts from the full present state, so the fields that this kind does not read go back
        // to the window unchanged.
        ControlState st = window.controlState(i);
        if (skipped(options, name, st)) continue;
        // Taken before a button's tag is replaced by the stored one, so the present tag decides
        // where to read from.
        const bool bytesMode = st.tag == kBytesMode;
        switch (kind) {
        case ControlKind::Button: {
            const std::string key = name + ".标记";
            st.tag = bytesMode ? file.readBytes(key, st.tag) : file.readText(key, st.tag);
            break;
        }
        case ControlKind::EditBox:
            st.text = bytesMode ? file.readBytes(name, st.text) : file.readText(name, st.text);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: st.checked = file.readBool(name, st.checked); break;
        case ControlKind::ComboBox:
            // The default is the present items in joined form, because the result is split again
            // either way.
            if (options.withComboLists) st.items = splitItems(file.readBytes(name + ".列表", joinItems(st.items)));
            st.currentIndex = configNumberToInt(file.readNumber(name, st.currentIndex));
            if (options.withComboText) st.text = file.readText(name + ".内容", st.text);
            break;
        case ControlKind::ListBox:
            st.items = splitItems(file.readBytes(name, joinItems(st.items)));
            st.marked = splitIndices(file.readText(name + ".选中", joinIndices(st.marked)));
            break;
        case ControlKind::CheckListBox:
            st.items = splitItems(file.readBytes(name, joinItems(st.items)));
            st.currentIndex = configNumberToInt(file.readNumber(name + ".选中", st.currentIndex));
            st.marked = splitIndices(file.readText(name + ".打勾", joinIndices(st.marked)));
            break;
        case ControlKind::ColourPicker:
            st.colour = configNumberToInt(file.readNumber(name, st.colour));
            break;
        case ControlKind::Other: break;
        }
        // Called once, after all reads of the control, so items, current row and marks arrive
        // together and the window can apply them in the order its widget needs.
        window.setControlState(i, st);
    }
}

// The caller must set the section first. saveControls and restoreControls also change it and do
// not put the old one back.
bool saveCheckBox(ConfigFile& file, std::string_view name, bool checked) { return file.writeBool(name, checked); }
bool restoreCheckBox(const ConfigFile& file, std::string_view name, bool current) {
    return file.readBool(name, current);
}
// Stored just like a check box, each radio button under its own name. Nothing here clears the
// others of its group, so each button that changed has to be saved.
bool saveRadio(ConfigFile& file, std::string_view name, bool checked) { return file.writeBool(name, checked); }
bool restoreRadio(const ConfigFile& file, std::string_view name, bool current) { return file.readBool(name, current); }

} // namespace vesk
