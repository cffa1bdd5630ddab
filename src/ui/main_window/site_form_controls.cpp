#include "ui/main_window/site_form_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

#include "ui/shared/colour_picker.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {
namespace {

using F = SiteFormValues;

template <class Field>
struct Named {
    Field F::* field;
    const char* name;  // UTF-8
};

constexpr Named<std::string> kTextBoxes[] = {
    {&F::domain, "编辑框域名"},
    {&F::userName, "编辑框用户"},
    {&F::password, "编辑框密码"},
    {&F::adminDir, "编辑框目录"},
    {&F::securityAnswer, "编辑框答案"},
    {&F::loginAuthCode, "编辑框认证码"},
    {&F::articleDir, "编辑框文章目录"},
    {&F::fileFilter, "编辑框文件过滤"},
    {&F::postLimit, "编辑框更新数量"},
    {&F::intervalMin, "编辑框更新间隔1"},
    {&F::intervalMax, "编辑框更新间隔2"},
    {&F::keywordCountMin, "编辑框关键词数1"},
    {&F::keywordCountMax, "编辑框关键词数2"},
    {&F::tagCountMin, "编辑框标签数1"},
    {&F::tagCountMax, "编辑框标签数2"},
    {&F::authorList, "编辑框作者组"},
    {&F::summaryLenMin, "编辑框内容摘要数1"},
    {&F::summaryLenMax, "编辑框内容摘要数2"},
    {&F::urlLettersMin, "编辑框字母数1"},
    {&F::urlLettersMax, "编辑框字母数2"},
    {&F::infoSource, "编辑框信息来源"},
    {&F::clicksMin, "编辑框点击数1"},
    {&F::clicksMax, "编辑框点击数2"},
    {&F::downloadsMin, "编辑框下载数1"},
    {&F::downloadsMax, "编辑框下载数2"},
    {&F::deductPoints, "编辑框扣除点数"},
    {&F::scheduleStep, "编辑框定时值"},
    {&F::scheduleTimeOfDay, "编辑框当天时间"},
    {&F::flashPrefix, "编辑框Flash前缀"},
    {&F::pageBytes, "编辑框分页字节数"},
    {&F::thumbImageIndex, "编辑框缩略图序号"},
    {&F::thumbWidth, "编辑框缩略图宽"},
    {&F::thumbHeight, "编辑框缩略图高"},
};

// Check boxes and radio buttons.
constexpr Named<bool> kFlags[] = {
    {&F::useHttps, "选择框https"},
    {&F::deleteAfterPost, "选择框删除已更新文章"},
    {&F::firstLineTitle, "选择框首行标题"},
    {&F::paragraphTags, "选择框段落标签"},
    {&F::urlDefault, "单选框默认地址"},
    {&F::urlTitleInitials, "单选框标题首拼"},
    {&F::urlRandomLetters, "单选框随机字母"},
    {&F::urlNoDate, "选择框无日期"},
    {&F::titleBold, "选择框粗体"},
    {&F::titleItalic, "选择框斜体"},
    {&F::titleStrike, "选择框删除线"},
    {&F::closeComments, "选择框关闭评论"},
    {&F::firstPostImmediate, "选择框首篇立即显示"},
    {&F::keywordLinks, "选择框关键字替换"},
    {&F::saveRemoteImages, "选择框远程保存图片"},
    {&F::watermark, "选择框加水印"},
    {&F::saveRemoteFlash, "选择框远程保存Flash"},
    {&F::imagePaging, "选择框图片分页"},
    {&F::bytePaging, "选择框字节分页"},
};

constexpr Named<int> kDropDowns[] = {
    {&F::siteEncoding, "组合框编码"},
    {&F::securityQuestion, "组合框提问"},
    {&F::fileEncoding, "组合框文件编码"},
    {&F::keywordMode, "组合框关键词方式"},
    {&F::tagMode, "组合框标签方式"},
    {&F::recommendLevel, "组合框推荐"},
    {&F::headlineLevel, "组合框头条"},
    {&F::topLevel, "组合框置顶"},
    {&F::accessGroup, "组合框权限设置"},
    {&F::scheduleUnit, "组合框定时类型"},
    {&F::refreshMode, "组合框刷新HTML类型"},
};

// The two lists that their input buttons keep.
constexpr Named<std::string> kButtonTags[] = {
    {&F::keywordList, "按钮输入关键词组"},
    {&F::tagList, "按钮输入标签组"},
};

constexpr Named<std::int32_t> kColours[] = {
    {&F::titleColor, "颜色选择器颜色"},
};

template <class Widget, class Field, size_t N>
void bindTable(QWidget& window, const Named<Field> (&table)[N], auto& out, std::vector<QString>& missing) {
    for (const Named<Field>& n : table) {
        const QString name = QString::fromUtf8(n.name);
        if (auto* w = window.findChild<Widget*>(name)) out.push_back({n.field, w});
        else missing.push_back(name);
    }
}

} // namespace

SiteFormControls::SiteFormControls(QWidget& window, TreeAccess tree) : tree_(std::move(tree)) {
    bindTable<QLineEdit>(window, kTextBoxes, texts_, missing_);
    bindTable<QAbstractButton>(window, kFlags, flags_, missing_);
    bindTable<QComboBox>(window, kDropDowns, indices_, missing_);
    bindTable<QAbstractButton>(window, kButtonTags, tags_, missing_);
    bindTable<ColourPicker>(window, kColours, colours_, missing_);
}

SiteFormValues SiteFormControls::read() const {
    SiteFormValues v;
    for (const auto& b : texts_) v.*b.field = toGbk(b.widget->text());
    for (const auto& b : flags_) v.*b.field = b.widget->isChecked();
    for (const auto& b : indices_) v.*b.field = b.widget->currentIndex();
    for (const auto& b : tags_) v.*b.field = toGbk(tagOf(*b.widget));
    for (const auto& b : colours_) v.*b.field = b.widget->colour();
    v.columnTree = tree_.tree();
    v.columnTreeSelection = tree_.selection();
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
    for (const auto& b : indices_) b.widget->setCurrentIndex(v.*b.field);
    for (const auto& b : tags_) setTag(*b.widget, fromGbk(v.*b.field));
    for (const auto& b : colours_) b.widget->setColour(v.*b.field);
    tree_.show(v.columnTree, v.columnTreeSelection);
}

} // namespace vesk::ui
