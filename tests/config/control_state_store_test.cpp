/*
 * Saves the states of a window's controls through ConfigFile and puts them back, using an
 * in-memory window in place of a real one. The prefix of a control's name decides its kind, and
 * with it the keys and side files used; its tag can keep it out or move its text to a side file.
 * The tests check the stored bytes first, then a full round trip into a blank window.
 */
#include "config/control_state_store.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

struct FakeWindow : ControlAccess {
    // Kept in order of insertion, because the saved text depends on the order in which the
    // controls are visited.
    std::vector<std::pair<std::string, ControlState>> controls;
    int controlCount() const override { return static_cast<int>(controls.size()); }
    std::string controlName(int i) const override { return controls[static_cast<size_t>(i)].first; }
    ControlState controlState(int i) const override { return controls[static_cast<size_t>(i)].second; }
    void setControlState(int i, const ControlState& s) override { controls[static_cast<size_t>(i)].second = s; }
    // Finds the control or appends a blank one. Appending may move the vector's elements, so a
    // reference obtained earlier must not be used after a new name is added; sampleWindow finishes
    // with each reference first.
    ControlState& operator[](const std::string& name) {
        for (auto& c : controls)
            if (c.first == name) return c.second;
        controls.emplace_back(name, ControlState{});
        return controls.back().second;
    }
};

// Some prefixes begin alike: "选择框" is a check box and "选择列表框" a check list, while "选择" alone is
// neither.
TEST(ControlKind, IsToldByTheWholePrefix) {
    const std::pair<const char*, ControlKind> cases[] = {
        {"按钮开始更新", ControlKind::Button},          {"编辑框站点列表", ControlKind::EditBox},
        {"选择框读取栏目列表", ControlKind::CheckBox},  {"单选框同步循环", ControlKind::RadioButton},
        {"组合框访问方式", ControlKind::ComboBox},      {"列表框", ControlKind::ListBox},
        {"选择列表框站点", ControlKind::CheckListBox}, {"颜色选择器颜色", ControlKind::ColourPicker},
        {"标签说明", ControlKind::Other},               {"选择", ControlKind::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(controlKindOf(name), kind) << name;
}

FakeWindow sampleWindow() {
    FakeWindow w;
    w["编辑框甲"].text = "一\r\n二";
    w["选择框乙"].checked = true;
    w["单选框丙"].checked = false;
    auto& combo = w["组合框丁"];
    combo.currentIndex = 2;
    combo.items = {"x", "y", "z"};
    combo.text = "z";
    auto& list = w["列表框戊"];
    list.items = {"a", "b", "c"};
    list.marked = {0, 2};
    auto& checks = w["选择列表框己"];
    checks.items = {"p", "q"};
    checks.currentIndex = 1;
    checks.marked = {1};
    w["颜色选择器庚"].colour = 255;
    w["按钮辛"].tag = "数据";
    auto& noSave = w["编辑框壬"];
    // This tag keeps the control out of the file, so its text must appear nowhere.
    noSave.tag = "禁止保存";
    noSave.text = "never";
    auto& bytes = w["编辑框癸"];
    // This tag sends the text to a side file instead of the main one.
    bytes.tag = "字节集方式";
    bytes.text = "很长的文本";
    w["标签子"].text = "ignored";
    w["选择框丑"].checked = true;  // on the skip list
    return w;
}

class ControlStore : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::fromNative(dir_.path());
        ASSERT_EQ(file_.open(fs::joinPath(root_, "c.ini")), ConfigOpenResult::Opened);
    }
    std::string side(const std::string& key) {
        std::string bytes;
        if (!fs::readFile(fs::joinPath(root_, "inibin/批处理工具-" + key + ".ibn"), bytes)) return "<none>";
        return bytes;
    }
    test::TempDir dir_;
    std::string root_;
    ConfigFile file_;
};

TEST_F(ControlStore, SavesEachKindUnderItsKeys) {
    const FakeWindow w = sampleWindow();
    saveControls(file_, w, "批处理工具", {{"选择框丑"}, false, false});
    // The lines run from the last control to the first, since each new key goes directly under the
    // header. List items go to side files; the marked indexes 0 and 2 become "0,2".
    EXPECT_EQ(file_.text(),
              "[批处理工具]\r\n按钮辛.标记=数据\r\n颜色选择器庚=255\r\n选择列表框己.打勾=1\r\n选择列表框己.选中=1\r\n"
              "列表框戊.选中=0,2\r\n组合框丁=2\r\n单选框丙=假\r\n选择框乙=真\r\n编辑框甲=一┊*┊二");
    EXPECT_EQ(side("编辑框癸"), "很长的文本");
    EXPECT_EQ(side("列表框戊"), "a\r\nb\r\nc");
    EXPECT_EQ(side("选择列表框己"), "p\r\nq");
    EXPECT_EQ(side("组合框丁.列表"), "<none>");
}

TEST_F(ControlStore, ComboFlagsAddItsListAndText) {
    const FakeWindow w = sampleWindow();
    saveControls(file_, w, "批处理工具", {{}, true, true});
    file_.setSection("批处理工具");
    EXPECT_EQ(file_.readText("组合框丁.内容"), "z");
    EXPECT_EQ(side("组合框丁.列表"), "x\r\ny\r\nz");
    // With an empty skip list this box is stored like the others.
    EXPECT_TRUE(file_.readBool("选择框丑"));
}

TEST_F(ControlStore, RestoreGivesBackWhatWasSavedAndKeepsTheRest) {
    const FakeWindow saved = sampleWindow();
    const ControlStoreOptions options{{"选择框丑"}, true, true};
    saveControls(file_, saved, "批处理工具", options);

    FakeWindow fresh;
    for (const auto& [name, state] : saved.controls) {
        ControlState blank;
        // The tag must be set before restoring, as it tells where the control's text was stored.
        blank.tag = state.tag;  // tags come with the window
        fresh[name] = blank;
    }
    fresh["选择框丑"].checked = false;
    fresh["编辑框新"].text = "kept";  // a control the file knows nothing of
    restoreControls(file_, fresh, "批处理工具", options);

    for (const auto& [name, state] : saved.controls) {
        // These three were never saved, so they are checked on their own below and must still be
        // blank.
        if (name == "编辑框壬" || name == "标签子" || name == "选择框丑") continue;
        EXPECT_EQ(fresh[name], state) << name;
    }
    EXPECT_EQ(fresh["编辑框壬"].text, "");
    EXPECT_EQ(fresh["标签子"].text, "");
    EXPECT_FALSE(fresh["选择框丑"].checked);
    EXPECT_EQ(fresh["编辑框新"].text, "kept");
}

TEST_F(ControlStore, SingleBoxesUseTheirNameAndKeepTheirStateWhenMissing) {
    // The single-box functions take no section and work in the one selected here.
    file_.setSection("汉字拼音转换器");
    // Nothing is stored yet, so the state passed in comes back. Once false is saved, it wins over
    // the true passed in below.
    EXPECT_TRUE(restoreCheckBox(file_, "选择框首字母", true));
    ASSERT_TRUE(saveCheckBox(file_, "选择框首字母", false));
    ASSERT_TRUE(saveRadio(file_, "单选框大写", true));
    EXPECT_FALSE(restoreCheckBox(file_, "选择框首字母", true));
    EXPECT_TRUE(restoreRadio(file_, "单选框大写", false));
    EXPECT_EQ(file_.text(), "[汉字拼音转换器]\r\n单选框大写=真\r\n选择框首字母=假");
}

} // namespace
} // namespace vesk
