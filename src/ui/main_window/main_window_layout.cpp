// The main window's controls and their arrangement: the design's areas from top to
// bottom, each control made once under its own name and, where it is a site's option,
// bound to its field there. Layouts keep the design's order and grouping at the
// default size and give extra room to the site list, the column tree and the long text
// boxes.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/main_window/column_tree_panel.h"
#include "ui/main_window/main_window_controls.h"
#include "ui/main_window/site_form_controls.h"
#include "ui/main_window/site_list_model.h"
#include "ui/shared/colour_picker.h"
#include "ui/shared/control_names.h"
#include "ui/shared/right_click_button.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

using F = SiteFormValues;

// Room for a caption without the style's usual minimum button width, which would not
// let four buttons share the site list's narrow column.
void fitCaption(QAbstractButton* b) {
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = makeNamedButton<QPushButton>(parent, name, caption);
    b->setAutoDefault(false);
    fitCaption(b);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption) {
    return makeNamedButton<QCheckBox>(parent, name, caption);
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption) {
    return makeNamedButton<QRadioButton>(parent, name, caption);
}

// A label of the design; the control it names, if any, gets it as its label.
QLabel* label(QWidget* parent, const QString& text, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// The names of the two boxes of a range that share one label.

QLineEdit* textBox(QWidget* parent, const QString& name, const QString& spokenName) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(spokenName);
    return e;
}

// A box for a short number: wide enough for `digits` digits and no wider.
QLineEdit* numberBox(QWidget* parent, const QString& name, const QString& spokenName, int digits = 4) {
    QLineEdit* e = textBox(parent, name, spokenName);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
    return e;
}

QComboBox* dropDown(QWidget* parent, const QString& name, const QString& spokenName, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setAccessibleName(spokenName);
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QStringList levels(const QString& none, const QString& suffix) {
    QStringList items{none};
    for (int i = 1; i <= 9; ++i) items << QString::number(i) + suffix;
    return items;
}

QStringList wordModes() { return {u"随机词组"_s, u"自动分词"_s, u"使用标题"_s, u"留空内容"_s}; }

QFrame* line(QWidget* parent, const QString& name, QFrame::Shape shape) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    f->setLineWidth(1);
    if (shape == QFrame::HLine) f->setFixedHeight(2);
    else f->setFixedWidth(2);
    return f;
}

QHBoxLayout* rowOf(std::initializer_list<QObject*> items, bool stretch = true) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (QObject* item : items) {
        if (auto* w = qobject_cast<QWidget*>(item)) row->addWidget(w);
        else if (auto* l = qobject_cast<QLayout*>(item)) row->addLayout(l);
    }
    if (stretch) row->addStretch(1);
    return row;
}

SiteColumnControls buildSiteColumn(SiteListModel& model, SiteFormControls& form) {
    SiteColumnControls c;
    c.column = new QWidget;
    QWidget* column = c.column;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    c.up = button(column, u"按钮上移"_s, u"上移"_s);
    c.down = button(column, u"按钮下移"_s, u"下移"_s);
    c.importSites = button(column, u"按钮导入"_s, u"导入"_s);
    c.exportSites = button(column, u"按钮导出"_s, u"导出"_s);
    v->addLayout(rowOf({c.up, c.down, c.importSites, c.exportSites}, false));

    c.tickAll = button(column, u"按钮启用"_s, u"+"_s);
    c.tickNone = button(column, u"按钮不启"_s, u"-"_s);
    c.invertTicks = button(column, u"按钮反启"_s, u"+ -"_s);
    v->addLayout(rowOf({c.tickAll, c.tickNone, c.invertTicks}, false));

    c.list = new QListView(column);
    c.list->setObjectName(u"列表框"_s);
    c.list->setAccessibleName(u"网站列表"_s);
    c.list->setModel(&model);
    c.list->setItemDelegate(new GreyedRowDelegate(c.list));
    c.list->setSelectionMode(QAbstractItemView::SingleSelection);
    c.list->setUniformItemSizes(true);
    c.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.list->setMinimumHeight(120);
    v->addWidget(c.list, 1);

    // The stop button lies over 添加 and 修改, which a run disables; it is shown only then.
    auto* edits = new QGridLayout;
    edits->setSpacing(4);
    c.add = button(column, u"按钮添加"_s, u"添加"_s);
    c.modify = button(column, u"按钮修改"_s, u"修改"_s);
    c.remove = button(column, u"按钮删除"_s, u"删除"_s);
    c.clear = button(column, u"按钮清空"_s, u"清空"_s);
    c.stopSite = button(column, u"按钮停止更新"_s, u"停止更新选定站点"_s);
    c.stopSite->setVisible(false);
    edits->addWidget(c.add, 0, 0);
    edits->addWidget(c.modify, 0, 1);
    edits->addWidget(c.remove, 0, 2);
    edits->addWidget(c.clear, 0, 3);
    edits->addWidget(c.stopSite, 0, 0, 1, 2);
    v->addLayout(edits);

    auto* login = new QGridLayout;
    login->setHorizontalSpacing(4);
    login->setVerticalSpacing(3);
    int r = 0;
    auto field = [&](const QString& caption, QWidget* w) {
        login->addWidget(label(column, caption, w), r, 0);
        login->addWidget(w, r, 1);
        ++r;
    };
    auto textField = [&](const QString& caption, const QString& name, std::string F::* value) {
        field(caption, form.bind(value, textBox(column, name, labelName(caption))));
    };
    auto choiceField = [&](const QString& caption, const QString& name, int F::* value, const QStringList& items) {
        QComboBox* box = form.bind(value, dropDown(column, name, labelName(caption), items));
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        field(caption, box);
    };
    textField(u"域名："_s, u"编辑框域名"_s, &F::domain);
    textField(u"用户："_s, u"编辑框用户"_s, &F::userName);
    // The back-end password is a secret: kept as typed, never shown on the screen.
    QLineEdit* password = textBox(column, u"编辑框密码"_s, labelName(u"密码："_s));
    password->setEchoMode(QLineEdit::Password);
    field(u"密码："_s, form.bind(&F::password, password));
    choiceField(u"编码："_s, u"组合框编码"_s, &F::siteEncoding, {u"UTF-8"_s, u"GBK"_s});
    textField(u"目录："_s, u"编辑框目录"_s, &F::adminDir);
    choiceField(u"提问："_s, u"组合框提问"_s, &F::securityQuestion,
                {u"无安全提问"_s, u"母亲的名字"_s, u"爷爷的名字"_s, u"父亲出生城市"_s, u"某位老师名字"_s,
                 u"计算机型号"_s, u"喜欢餐馆名字"_s, u"驾照最后四位数字"_s});
    textField(u"答案："_s, u"编辑框答案"_s, &F::securityAnswer);
    textField(u"认证："_s, u"编辑框认证码"_s, &F::loginAuthCode);
    field(u"协议："_s, form.bind(&F::useHttps, checkBox(column, u"选择框https"_s, u"使用 https 发布"_s)));
    v->addLayout(login);

    column->setFixedWidth(190);
    return c;
}

BackendOptionControls buildBackendOptions(SiteFormControls& form) {
    BackendOptionControls c;
    c.group = new QGroupBox;
    c.group->setObjectName(u"分组框发帖选项1"_s);
    setGroupTitle(*c.group, u"后台选项"_s);
    QGroupBox* group = c.group;
    auto* h = new QHBoxLayout(group);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(8);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(4);
    rows->setVerticalSpacing(4);
    int r = 0;
    // A row of the design: its caption names the control given as `labelled`.
    auto addRow = [&](const QString& caption, QHBoxLayout* content, QWidget* labelled = nullptr) {
        if (!caption.isEmpty()) rows->addWidget(label(group, caption, labelled), r, 0);
        rows->addLayout(content, r, 1);
        ++r;
    };
    auto text = [&](const QString& name, const QString& spoken, std::string F::* field) {
        return form.bind(field, textBox(group, name, spoken));
    };
    auto number = [&](const QString& name, const QString& spoken, std::string F::* field, int digits = 4) {
        return form.bind(field, numberBox(group, name, spoken, digits));
    };
    auto flag = [&](const QString& name, const QString& caption, bool F::* field) {
        return form.bind(field, checkBox(group, name, caption));
    };
    auto choice = [&](const QString& name, const QString& spoken, int F::* field, const QStringList& items) {
        return form.bind(field, dropDown(group, name, spoken, items));
    };

    const QString keywordRow = u"关 键 词："_s, keywordCount = u"关键词数："_s;
    c.keywords = form.bindList(&F::keywordList, button(group, u"按钮输入关键词组"_s, u"输入关键词组"_s));
    c.keywordCountMin = number(u"编辑框关键词数1"_s, leastName(keywordCount), &F::keywordCountMin, 3);
    c.keywordCountMax = number(u"编辑框关键词数2"_s, mostName(keywordCount), &F::keywordCountMax, 3);
    c.keywordMode = choice(u"组合框关键词方式"_s, labelName(keywordRow), &F::keywordMode, wordModes());
    addRow(keywordRow,
           rowOf({c.keywords, label(group, keywordCount, c.keywordCountMin), c.keywordCountMin,
                  label(group, u"-"_s), c.keywordCountMax, c.keywordMode}),
           c.keywordMode);

    const QString tagRow = u"随机标签："_s, tagCount = u"标 签 数："_s;
    c.tags = form.bindList(&F::tagList, button(group, u"按钮输入标签组"_s, u"输入标签组"_s));
    c.tagCountMin = number(u"编辑框标签数1"_s, leastName(tagCount), &F::tagCountMin, 3);
    c.tagCountMax = number(u"编辑框标签数2"_s, mostName(tagCount), &F::tagCountMax, 3);
    c.tagMode = choice(u"组合框标签方式"_s, labelName(tagRow), &F::tagMode, wordModes());
    addRow(tagRow,
           rowOf({c.tags, label(group, tagCount, c.tagCountMin), c.tagCountMin, label(group, u"-"_s),
                  c.tagCountMax, c.tagMode}),
           c.tagMode);

    const QString authorRow = u"文章作者："_s;
    c.authors = button(group, u"按钮输入作者组"_s, u"输入作者组"_s);
    c.authorList = text(u"编辑框作者组"_s, labelName(authorRow), &F::authorList);
    addRow(authorRow, rowOf({c.authors, c.authorList}, false), c.authorList);

    const QString summaryRow = u"内容摘要："_s;
    QLineEdit* summaryMin = number(u"编辑框内容摘要数1"_s, leastName(summaryRow), &F::summaryLenMin, 5);
    QLineEdit* summaryMax = number(u"编辑框内容摘要数2"_s, mostName(summaryRow), &F::summaryLenMax, 5);
    addRow(summaryRow,
           rowOf({label(group, u"提取文章开头的"_s), summaryMin, label(group, u"到"_s), summaryMax,
                  label(group, u"个字符"_s)}),
           summaryMin);

    c.urlModes = new QButtonGroup(group);
    QRadioButton* urlDefault = form.bind(&F::urlDefault, radio(group, u"单选框默认地址"_s, u"默认"_s));
    QRadioButton* urlInitials = form.bind(&F::urlTitleInitials, radio(group, u"单选框标题首拼"_s, u"标题首拼"_s));
    c.urlRandom = form.bind(&F::urlRandomLetters, radio(group, u"单选框随机字母"_s, u"随机字母"_s));
    c.urlModes->addButton(urlDefault, 0);
    c.urlModes->addButton(urlInitials, 1);
    c.urlModes->addButton(c.urlRandom, 2);
    const QString letterCount = u"字母数"_s;
    c.urlLettersMin = number(u"编辑框字母数1"_s, leastName(letterCount), &F::urlLettersMin, 2);
    c.urlLettersMax = number(u"编辑框字母数2"_s, mostName(letterCount), &F::urlLettersMax, 2);
    addRow(u"文章地址："_s,
           rowOf({urlDefault, urlInitials, c.urlRandom, c.urlLettersMin, label(group, u"到"_s),
                  c.urlLettersMax, label(group, u"位字母"_s), flag(u"选择框无日期"_s, u"无日期"_s, &F::urlNoDate)}),
           urlDefault);

    const QString sourceRow = u"信息来源："_s, clicks = u"点击数："_s;
    QLineEdit* source = text(u"编辑框信息来源"_s, labelName(sourceRow), &F::infoSource);
    QLineEdit* clicksMin = number(u"编辑框点击数1"_s, leastName(clicks), &F::clicksMin);
    QLineEdit* clicksMax = number(u"编辑框点击数2"_s, mostName(clicks), &F::clicksMax);
    addRow(sourceRow,
           rowOf({source, label(group, clicks, clicksMin), clicksMin, label(group, u"-"_s), clicksMax},
                 false),
           source);

    const QString downloads = u"下载数："_s;
    auto* colour = form.bind(&F::titleColor, new ColourPicker(group));
    colour->setObjectName(u"颜色选择器颜色"_s);
    colour->setAccessibleName(u"标题颜色"_s);
    QLineEdit* downloadsMin = number(u"编辑框下载数1"_s, leastName(downloads), &F::downloadsMin);
    QLineEdit* downloadsMax = number(u"编辑框下载数2"_s, mostName(downloads), &F::downloadsMax);
    QCheckBox* bold = flag(u"选择框粗体"_s, u"粗体"_s, &F::titleBold);
    addRow(u"标题属性："_s,
           rowOf({bold, flag(u"选择框斜体"_s, u"斜体"_s, &F::titleItalic),
                  flag(u"选择框删除线"_s, u"删除线"_s, &F::titleStrike), colour,
                  label(group, downloads, downloadsMin), downloadsMin, label(group, u"-"_s),
                  downloadsMax}),
           bold);

    const QString orderRow = labelName(u"排序属性："_s);
    QComboBox* recommend = choice(u"组合框推荐"_s, orderRow + u"推荐"_s, &F::recommendLevel,
                                  levels(u"不推荐"_s, u"级推荐"_s));
    addRow(u"排序属性："_s,
           rowOf({recommend,
                  choice(u"组合框头条"_s, orderRow + u"头条"_s, &F::headlineLevel, levels(u"非头条"_s, u"级头条"_s)),
                  choice(u"组合框置顶"_s, orderRow + u"置顶"_s, &F::topLevel, levels(u"不置顶"_s, u"级置顶"_s))}),
           recommend);

    const QString accessRow = u"权限设置："_s, points = u"扣除点数："_s;
    QComboBox* access = choice(u"组合框权限设置"_s, labelName(accessRow), &F::accessGroup,
                               {u"游客"_s, u"普通会员"_s, u"企业会员"_s, u"VIP会员"_s, u"企业VIP会员"_s});
    QLineEdit* deduct = number(u"编辑框扣除点数"_s, labelName(points), &F::deductPoints);
    addRow(accessRow,
           rowOf({access, label(group, points, deduct), deduct,
                  flag(u"选择框关闭评论"_s, u"关闭评论"_s, &F::closeComments)}),
           access);

    const QString scheduleRow = labelName(u"定时发布："_s);
    c.scheduleUnit = choice(u"组合框定时类型"_s, scheduleRow + u"类型"_s, &F::scheduleUnit,
                            {u"无定时"_s, u"秒"_s, u"分"_s, u"小时"_s, u"天"_s});
    c.scheduleStep = number(u"编辑框定时值"_s, scheduleRow + u"值"_s, &F::scheduleStep);
    c.scheduleTimeOfDay = number(u"编辑框当天时间"_s, scheduleRow + u"当天时间"_s, &F::scheduleTimeOfDay, 8);
    c.firstPostImmediate = flag(u"选择框首篇立即显示"_s, u"首篇立即显示"_s, &F::firstPostImmediate);
    addRow(u"定时发布："_s, rowOf({c.scheduleUnit, c.scheduleStep, c.scheduleTimeOfDay, c.firstPostImmediate}),
           c.scheduleUnit);

    addRow({}, rowOf({flag(u"选择框关键字替换"_s, u"关键字替换"_s, &F::keywordLinks),
                      flag(u"选择框远程保存图片"_s, u"远程保存图片"_s, &F::saveRemoteImages),
                      flag(u"选择框加水印"_s, u"加水印"_s, &F::watermark),
                      flag(u"选择框远程保存Flash"_s, u"远程保存FLASH："_s, &F::saveRemoteFlash),
                      number(u"编辑框Flash前缀"_s, u"Flash前缀"_s, &F::flashPrefix, 7)}));

    c.bytePaging = flag(u"选择框字节分页"_s, u"每"_s, &F::bytePaging);
    c.pageBytes = number(u"编辑框分页字节数"_s, u"分页字节数"_s, &F::pageBytes, 5);
    QLineEdit* thumbIndex = number(u"编辑框缩略图序号"_s, u"缩略图序号"_s, &F::thumbImageIndex, 2);
    QLineEdit* thumbWidth = number(u"编辑框缩略图宽"_s, u"缩略图宽"_s, &F::thumbWidth, 3);
    QLineEdit* thumbHeight = number(u"编辑框缩略图高"_s, u"缩略图高"_s, &F::thumbHeight, 3);
    addRow({}, rowOf({flag(u"选择框图片分页"_s, u"图片分页"_s, &F::imagePaging), c.bytePaging, c.pageBytes,
                      label(group, u"字节分一页"_s), label(group, u"第"_s), thumbIndex,
                      label(group, u"图为缩略图"_s), thumbWidth, label(group, u"x"_s), thumbHeight}));
    rows->setRowStretch(r, 1);
    h->addLayout(rows);

    h->addWidget(line(group, u"标签17"_s, QFrame::VLine));

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    c.columns = form.bindTree(new ColumnTreePanel(group));
    c.columns->setMinimumWidth(264);
    right->addWidget(c.columns, 1);
    right->addWidget(choice(u"组合框刷新HTML类型"_s, u"刷新HTML类型"_s, &F::refreshMode,
                            {u"不刷新栏目和首页HTML"_s, u"全部更新完成时刷新HTML"_s, u"每更新一篇时刷新HTML"_s}));
    h->addLayout(right, 1);
    return c;
}

ArticleOptionControls buildArticleOptions(SiteFormControls& form) {
    ArticleOptionControls c;
    c.group = new QGroupBox;
    c.group->setObjectName(u"分组框发帖选项"_s);
    setGroupTitle(*c.group, u"文章选项"_s);
    QGroupBox* group = c.group;
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(4);

    const QString dirLabel = u"文章目录："_s;
    c.articleDir = form.bind(&F::articleDir, textBox(group, u"编辑框文章目录"_s, labelName(dirLabel)));
    c.articleDir->setMinimumWidth(260);
    c.chooseDir = makeNamedButton<RightClickButton>(group, u"按钮选择目录"_s, u".."_s);
    c.chooseDir->setAutoDefault(false);
    c.chooseDir->setFixedWidth(c.chooseDir->fontMetrics().horizontalAdvance(u"..."_s) + 14);
    c.chooseDir->setToolTip(u"左键选择文件夹，右键在文件管理器中打开"_s);
    // The chooser sits at the right end of the directory box, as part of it.
    auto* dir = new QHBoxLayout;
    dir->setSpacing(0);
    dir->addWidget(c.articleDir, 1);
    dir->addWidget(c.chooseDir);
    QLineEdit* filter = form.bind(&F::fileFilter, numberBox(group, u"编辑框文件过滤"_s, u"文件过滤"_s, 7));
    QComboBox* encoding =
        form.bind(&F::fileEncoding, dropDown(group, u"组合框文件编码"_s, u"文件编码"_s,
                                             {u"自动识别"_s, u"GBK"_s, u"UTF-8"_s, u"Unicode"_s, u"Unicode BE"_s}));
    auto* firstRow = rowOf({label(group, dirLabel, c.articleDir), dir, filter, encoding}, false);
    firstRow->setStretch(1, 1);
    v->addLayout(firstRow);

    const QString limit = u"更新数量："_s, interval = u"每篇间隔秒："_s;
    QLineEdit* postLimit = form.bind(&F::postLimit, numberBox(group, u"编辑框更新数量"_s, labelName(limit)));
    QLineEdit* intervalMin =
        form.bind(&F::intervalMin, numberBox(group, u"编辑框更新间隔1"_s, leastName(interval), 5));
    QLineEdit* intervalMax = form.bind(&F::intervalMax, numberBox(group, u"编辑框更新间隔2"_s, mostName(interval), 5));
    v->addLayout(rowOf(
        {label(group, limit, postLimit), postLimit, label(group, interval, intervalMin), intervalMin,
         label(group, u"-"_s), intervalMax,
         form.bind(&F::deleteAfterPost, checkBox(group, u"选择框删除已更新文章"_s, u"删除已更新文章"_s)),
         form.bind(&F::firstLineTitle, checkBox(group, u"选择框首行标题"_s, u"文章首行当标题"_s)),
         form.bind(&F::paragraphTags, checkBox(group, u"选择框段落标签"_s, u"加网页段落标签"_s))}));
    return c;
}

} // namespace

HeaderControls buildHeader(QStyle& style) {
    HeaderControls c;
    c.strip = new QWidget;
    c.strip->setObjectName(u"图片框1"_s);
    c.strip->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(c.strip);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(16, 2, 16, 2);
    links->setSpacing(16);

    auto link = [&](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = makeNamedButton<QToolButton>(c.strip, name, caption);
        b->setIcon(style.standardIcon(icon));
        b->setIconSize(QSize(40, 40));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(72);
        return b;
    };
    c.help = link(u"按钮疑点说明"_s, u"疑点说明"_s, QStyle::SP_MessageBoxQuestion);
    c.save = link(u"按钮全局保存"_s, u"全局保存"_s, QStyle::SP_DialogSaveButton);
    c.batchTools = link(u"按钮批处理工具"_s, u"批处理工具"_s, QStyle::SP_FileDialogDetailedView);
    c.scheduledTasks = link(u"按钮计划任务"_s, u"计划任务"_s, QStyle::SP_BrowserReload);
    links->addWidget(c.help);
    links->addWidget(c.save);
    links->addStretch(1);
    links->addWidget(c.batchTools);
    links->addWidget(c.scheduledTasks);
    outer->addLayout(links, 1);
    outer->addWidget(line(c.strip, u"标签13"_s, QFrame::HLine));
    c.strip->setFixedHeight(90);
    return c;
}

SiteGroupControls buildSiteGroup(SiteListModel& model, SiteFormControls& form) {
    SiteGroupControls c;
    c.group = new QGroupBox;
    c.group->setObjectName(u"分组框3"_s);
    auto* h = new QHBoxLayout(c.group);
    h->setContentsMargins(8, 12, 8, 6);
    h->setSpacing(12);
    c.sites = buildSiteColumn(model, form);
    h->addWidget(c.sites.column);
    c.backend = buildBackendOptions(form);
    c.article = buildArticleOptions(form);
    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    options->addWidget(c.backend.group, 1);
    options->addWidget(c.article.group);
    h->addLayout(options, 1);

    // In the group's title row at its right end; the window keeps it there.
    c.accessMode = dropDown(c.group, u"组合框访问方式"_s, u"访问方式"_s, {u"访问方式1"_s, u"访问方式2"_s});
    return c;
}

RunAreaControls buildRunArea() {
    RunAreaControls c;
    c.area = new QWidget;
    c.area->setObjectName(u"运行区"_s);
    QWidget* area = c.area;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* modes = new QButtonGroup(area);
    c.syncLoop = radio(area, u"单选框同步循环"_s, u"同步循环更新[循环一次间隔秒]："_s);
    c.sequential = radio(area, u"单选框先后独立"_s, u"先后独立更新[同时更新站点数]："_s);
    modes->addButton(c.syncLoop);
    modes->addButton(c.sequential);
    c.loopInterval = numberBox(area, u"编辑框循环间隔"_s, u"循环一次间隔秒"_s, 5);
    c.parallelSites = numberBox(area, u"编辑框同时站点数"_s, u"同时更新站点数"_s, 5);
    grid->addLayout(rowOf({c.syncLoop, c.loopInterval}), 0, 0);
    grid->addLayout(rowOf({c.sequential, c.parallelSites}), 1, 0);

    c.globalCountBox = checkBox(area, u"选择框全局更新数量"_s, u"全局更新数量:"_s);
    c.globalCount = numberBox(area, u"编辑框全局更新数量"_s, labelName(c.globalCountBox->text()), 5);
    c.log = button(area, u"按钮查看日志"_s, u"查看日志"_s);
    grid->addLayout(rowOf({c.globalCountBox, c.globalCount}), 0, 1);
    grid->addLayout(rowOf({c.log}), 1, 1);

    c.start = makeNamedButton<RightClickButton>(area, u"按钮开始更新"_s, u"开始站群更新"_s);
    c.start->setAutoDefault(false);
    c.start->setMinimumSize(260, 35);
    c.start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    c.start->setToolTip(u"左键：按过滤条件读取文章；右键或菜单键：按通配符读取文章"_s);
    QFont big = c.start->font();
    big.setBold(true);
    c.start->setFont(big);
    grid->addWidget(c.start, 0, 2, 2, 1, Qt::AlignBottom);

    c.retry = checkBox(area, u"选择框失败时重复尝试"_s, u"失败时重复尝试"_s);
    c.shutdown = checkBox(area, u"选择框完成关机"_s, u"更新完成自动关机"_s);
    c.readOrder = checkBox(area, u"选择框按读入顺序发布"_s, u"按读入顺序发布"_s);
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    checks->addWidget(c.retry);
    checks->addWidget(c.shutdown);
    checks->addWidget(c.readOrder);
    grid->addLayout(checks, 0, 3, 2, 1);
    grid->setColumnStretch(2, 1);
    return c;
}

} // namespace vesk::ui
