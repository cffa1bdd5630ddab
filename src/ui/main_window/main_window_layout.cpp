// The main window's controls and their arrangement: the design's areas from top to
// bottom, each control under its own name. Layouts keep the design's order and
// grouping at the default size and give extra room to the site list, the column tree
// and the long text boxes.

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

#include "ui/main_window/main_window.h"
#include "ui/shared/colour_picker.h"
#include "ui/main_window/column_tree_panel.h"
#include "ui/shared/right_click_button.h"
#include "ui/main_window/site_form_controls.h"
#include "ui/main_window/site_list_model.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {
namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Room for a caption without the style's usual minimum button width, which would not
// let four buttons share the site list's narrow column.
void fitCaption(QAbstractButton* b) {
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
}

template <class Button>
Button* named(QWidget* parent, const char* name, const QString& caption) {
    return makeNamedButton<Button>(parent, u(name), caption);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named<QPushButton>(parent, name, caption);
    b->setAutoDefault(false);
    fitCaption(b);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    return named<QCheckBox>(parent, name, caption);
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption) {
    return named<QRadioButton>(parent, name, caption);
}

QLabel* label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

QLineEdit* textBox(QWidget* parent, const char* name, const QString& labelText) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(u(name));
    e->setAccessibleName(labelText);
    return e;
}

// A box for a short number: wide enough for `digits` digits and no wider.
QLineEdit* numberBox(QWidget* parent, const char* name, const QString& labelText, int digits = 4) {
    QLineEdit* e = textBox(parent, name, labelText);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 12);
    return e;
}

QComboBox* dropDown(QWidget* parent, const char* name, const QString& labelText, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(u(name));
    c->setAccessibleName(labelText);
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QStringList levels(const char* none, const char* suffix) {
    QStringList items{u(none)};
    for (int i = 1; i <= 9; ++i) items << QString::number(i) + u(suffix);
    return items;
}

QStringList wordModes() { return {u("随机词组"), u("自动分词"), u("使用标题"), u("留空内容")}; }

QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape) {
    auto* f = new QFrame(parent);
    f->setObjectName(u(name));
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

} // namespace

QWidget* MainWindow::buildHeader() {
    header_ = new QWidget;
    header_->setObjectName(u("图片框1"));
    header_->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(header_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(16, 2, 16, 2);
    links->setSpacing(16);

    auto link = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(header_);
        b->setObjectName(u(name));
        b->setText(caption);
        b->setAccessibleName(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(40, 40));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(72);
        return b;
    };
    helpLink_ = link("按钮疑点说明", u("疑点说明"), QStyle::SP_MessageBoxQuestion);
    saveLink_ = link("按钮全局保存", u("全局保存"), QStyle::SP_DialogSaveButton);
    batchLink_ = link("按钮批处理工具", u("批处理工具"), QStyle::SP_FileDialogDetailedView);
    scheduleLink_ = link("按钮计划任务", u("计划任务"), QStyle::SP_BrowserReload);
    // The batch tools window is not part of the program yet.
    links->addWidget(helpLink_);
    links->addWidget(saveLink_);
    links->addStretch(1);
    links->addWidget(batchLink_);
    links->addWidget(scheduleLink_);
    outer->addLayout(links, 1);
    outer->addWidget(line(header_, "标签13", QFrame::HLine));
    header_->setFixedHeight(90);
    return header_;
}

QWidget* MainWindow::buildSiteColumn() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    upButton_ = button(column, "按钮上移", u("上移"));
    downButton_ = button(column, "按钮下移", u("下移"));
    importButton_ = button(column, "按钮导入", u("导入"));
    exportButton_ = button(column, "按钮导出", u("导出"));
    v->addLayout(rowOf({upButton_, downButton_, importButton_, exportButton_}, false));

    tickAllButton_ = button(column, "按钮启用", u("+"));
    tickNoneButton_ = button(column, "按钮不启", u("-"));
    invertButton_ = button(column, "按钮反启", u("+ -"));
    v->addLayout(rowOf({tickAllButton_, tickNoneButton_, invertButton_}, false));

    siteView_ = new QListView(column);
    siteView_->setObjectName(u("列表框"));
    siteView_->setAccessibleName(u("网站列表"));
    siteView_->setModel(model_);
    siteView_->setItemDelegate(new GreyedRowDelegate(siteView_));
    siteView_->setSelectionMode(QAbstractItemView::SingleSelection);
    siteView_->setUniformItemSizes(true);
    siteView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    siteView_->setMinimumHeight(120);
    v->addWidget(siteView_, 1);

    // The stop button lies over 添加 and 修改, which a run disables; it is shown only then.
    auto* edits = new QGridLayout;
    edits->setSpacing(4);
    addButton_ = button(column, "按钮添加", u("添加"));
    modifyButton_ = button(column, "按钮修改", u("修改"));
    deleteButton_ = button(column, "按钮删除", u("删除"));
    clearButton_ = button(column, "按钮清空", u("清空"));
    stopSiteButton_ = button(column, "按钮停止更新", u("停止更新选定站点"));
    stopSiteButton_->setVisible(false);
    edits->addWidget(addButton_, 0, 0);
    edits->addWidget(modifyButton_, 0, 1);
    edits->addWidget(deleteButton_, 0, 2);
    edits->addWidget(clearButton_, 0, 3);
    edits->addWidget(stopSiteButton_, 0, 0, 1, 2);
    v->addLayout(edits);

    auto* login = new QGridLayout;
    login->setHorizontalSpacing(4);
    login->setVerticalSpacing(3);
    int r = 0;
    auto field = [&](const QString& caption, QWidget* w) {
        QLabel* l = label(column, caption);
        l->setBuddy(w);
        login->addWidget(l, r, 0);
        login->addWidget(w, r, 1);
        ++r;
    };
    field(u("域名："), textBox(column, "编辑框域名", u("域名：")));
    field(u("用户："), textBox(column, "编辑框用户", u("用户：")));
    field(u("密码："), textBox(column, "编辑框密码", u("密码：")));
    field(u("编码："), dropDown(column, "组合框编码", u("编码："), {u("UTF-8"), u("GBK")}));
    field(u("目录："), textBox(column, "编辑框目录", u("目录：")));
    field(u("提问："), dropDown(column, "组合框提问", u("提问："),
                               {u("无安全提问"), u("母亲的名字"), u("爷爷的名字"), u("父亲出生城市"),
                                u("某位老师名字"), u("计算机型号"), u("喜欢餐馆名字"), u("驾照最后四位数字")}));
    field(u("答案："), textBox(column, "编辑框答案", u("答案：")));
    field(u("认证："), textBox(column, "编辑框认证码", u("认证：")));
    field(u("协议："), checkBox(column, "选择框https", u("使用 https 发布")));
    for (QComboBox* c : column->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    v->addLayout(login);

    column->setFixedWidth(190);
    return column;
}

QGroupBox* MainWindow::buildBackendOptions() {
    auto* group = new QGroupBox(u("后台选项"));
    group->setObjectName(u("分组框发帖选项1"));
    auto* h = new QHBoxLayout(group);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(8);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(4);
    rows->setVerticalSpacing(4);
    int r = 0;
    auto addRow = [&](const QString& caption, QHBoxLayout* content) {
        if (!caption.isEmpty()) rows->addWidget(label(group, caption), r, 0);
        rows->addLayout(content, r, 1);
        ++r;
    };

    keywordsButton_ = button(group, "按钮输入关键词组", u("输入关键词组"));
    keywordMode_ = dropDown(group, "组合框关键词方式", u("关 键 词："), wordModes());
    addRow(u("关 键 词："), rowOf({keywordsButton_, label(group, u("关键词数：")),
                                  numberBox(group, "编辑框关键词数1", u("关键词数："), 3), label(group, u("-")),
                                  numberBox(group, "编辑框关键词数2", u("关键词数："), 3), keywordMode_}));

    tagsButton_ = button(group, "按钮输入标签组", u("输入标签组"));
    tagMode_ = dropDown(group, "组合框标签方式", u("随机标签："), wordModes());
    addRow(u("随机标签："), rowOf({tagsButton_, label(group, u("标 签 数：")),
                                  numberBox(group, "编辑框标签数1", u("标 签 数："), 3), label(group, u("-")),
                                  numberBox(group, "编辑框标签数2", u("标 签 数："), 3), tagMode_}));

    authorsButton_ = button(group, "按钮输入作者组", u("输入作者组"));
    authors_ = textBox(group, "编辑框作者组", u("文章作者："));
    addRow(u("文章作者："), rowOf({authorsButton_, authors_}, false));

    addRow(u("内容摘要："), rowOf({label(group, u("提取文章开头的")),
                                  numberBox(group, "编辑框内容摘要数1", u("内容摘要："), 5), label(group, u("到")),
                                  numberBox(group, "编辑框内容摘要数2", u("内容摘要："), 5),
                                  label(group, u("个字符"))}));

    urlModes_ = new QButtonGroup(group);
    QRadioButton* urlDefault = radio(group, "单选框默认地址", u("默认"));
    QRadioButton* urlInitials = radio(group, "单选框标题首拼", u("标题首拼"));
    urlRandom_ = radio(group, "单选框随机字母", u("随机字母"));
    urlModes_->addButton(urlDefault, 0);
    urlModes_->addButton(urlInitials, 1);
    urlModes_->addButton(urlRandom_, 2);
    addRow(u("文章地址："), rowOf({urlDefault, urlInitials, urlRandom_,
                                  numberBox(group, "编辑框字母数1", u("文章地址："), 2), label(group, u("到")),
                                  numberBox(group, "编辑框字母数2", u("文章地址："), 2), label(group, u("位字母")),
                                  checkBox(group, "选择框无日期", u("无日期"))}));

    addRow(u("信息来源："), rowOf({textBox(group, "编辑框信息来源", u("信息来源：")), label(group, u("点击数：")),
                                  numberBox(group, "编辑框点击数1", u("点击数：")), label(group, u("-")),
                                  numberBox(group, "编辑框点击数2", u("点击数："))}, false));

    auto* colour = new ColourPicker(group);
    colour->setObjectName(u("颜色选择器颜色"));
    colour->setAccessibleName(u("标题属性："));
    addRow(u("标题属性："), rowOf({checkBox(group, "选择框粗体", u("粗体")), checkBox(group, "选择框斜体", u("斜体")),
                                  checkBox(group, "选择框删除线", u("删除线")), colour, label(group, u("下载数：")),
                                  numberBox(group, "编辑框下载数1", u("下载数：")), label(group, u("-")),
                                  numberBox(group, "编辑框下载数2", u("下载数："))}));

    addRow(u("排序属性："), rowOf({dropDown(group, "组合框推荐", u("排序属性："), levels("不推荐", "级推荐")),
                                  dropDown(group, "组合框头条", u("排序属性："), levels("非头条", "级头条")),
                                  dropDown(group, "组合框置顶", u("排序属性："), levels("不置顶", "级置顶"))}));

    addRow(u("权限设置："), rowOf({dropDown(group, "组合框权限设置", u("权限设置："),
                                           {u("游客"), u("普通会员"), u("企业会员"), u("VIP会员"), u("企业VIP会员")}),
                                  label(group, u("扣除点数：")), numberBox(group, "编辑框扣除点数", u("扣除点数：")),
                                  checkBox(group, "选择框关闭评论", u("关闭评论"))}));

    scheduleUnit_ = dropDown(group, "组合框定时类型", u("定时发布："), {u("无定时"), u("秒"), u("分"), u("小时"), u("天")});
    addRow(u("定时发布："), rowOf({scheduleUnit_, numberBox(group, "编辑框定时值", u("定时发布：")),
                                  numberBox(group, "编辑框当天时间", u("定时发布："), 8),
                                  checkBox(group, "选择框首篇立即显示", u("首篇立即显示"))}));

    addRow({}, rowOf({checkBox(group, "选择框关键字替换", u("关键字替换")),
                      checkBox(group, "选择框远程保存图片", u("远程保存图片")),
                      checkBox(group, "选择框加水印", u("加水印")),
                      checkBox(group, "选择框远程保存Flash", u("远程保存FLASH：")),
                      numberBox(group, "编辑框Flash前缀", u("远程保存FLASH："), 7)}));

    bytePaging_ = checkBox(group, "选择框字节分页", u("每"));
    addRow({}, rowOf({checkBox(group, "选择框图片分页", u("图片分页")), bytePaging_,
                      numberBox(group, "编辑框分页字节数", u("字节分一页"), 5), label(group, u("字节分一页")),
                      label(group, u("第")), numberBox(group, "编辑框缩略图序号", u("图为缩略图"), 2),
                      label(group, u("图为缩略图")), numberBox(group, "编辑框缩略图宽", u("图为缩略图"), 3),
                      label(group, u("x")), numberBox(group, "编辑框缩略图高", u("x"), 3)}));
    rows->setRowStretch(r, 1);
    h->addLayout(rows);

    h->addWidget(line(group, "标签17", QFrame::VLine));

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    columnPanel_ = new ColumnTreePanel(group);
    columnPanel_->setMinimumWidth(264);
    right->addWidget(columnPanel_, 1);
    right->addWidget(dropDown(group, "组合框刷新HTML类型", u("后台选项"),
                              {u("不刷新栏目和首页HTML"), u("全部更新完成时刷新HTML"), u("每更新一篇时刷新HTML")}));
    h->addLayout(right, 1);
    return group;
}

QGroupBox* MainWindow::buildArticleOptions() {
    auto* group = new QGroupBox(u("文章选项"));
    group->setObjectName(u("分组框发帖选项"));
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(4);

    articleDir_ = textBox(group, "编辑框文章目录", u("文章目录："));
    articleDir_->setMinimumWidth(260);
    chooseDirButton_ = named<RightClickButton>(group, "按钮选择目录", u(".."));
    chooseDirButton_->setAutoDefault(false);
    chooseDirButton_->setFixedWidth(chooseDirButton_->fontMetrics().horizontalAdvance(u("...")) + 14);
    chooseDirButton_->setToolTip(u("左键选择文件夹，右键在文件管理器中打开"));
    // The chooser sits at the right end of the directory box, as part of it.
    auto* dir = new QHBoxLayout;
    dir->setSpacing(0);
    dir->addWidget(articleDir_, 1);
    dir->addWidget(chooseDirButton_);
    QLineEdit* filter = numberBox(group, "编辑框文件过滤", u("文章目录："), 7);
    v->addLayout(rowOf({label(group, u("文章目录：")), dir, filter,
                        dropDown(group, "组合框文件编码", u("文章目录："),
                                 {u("自动识别"), u("GBK"), u("UTF-8"), u("Unicode"), u("Unicode BE")})},
                       false));
    static_cast<QHBoxLayout*>(v->itemAt(0)->layout())->setStretch(1, 1);

    v->addLayout(rowOf({label(group, u("更新数量：")), numberBox(group, "编辑框更新数量", u("更新数量：")),
                        label(group, u("每篇间隔秒：")), numberBox(group, "编辑框更新间隔1", u("每篇间隔秒："), 5),
                        label(group, u("-")), numberBox(group, "编辑框更新间隔2", u("每篇间隔秒："), 5),
                        checkBox(group, "选择框删除已更新文章", u("删除已更新文章")),
                        checkBox(group, "选择框首行标题", u("文章首行当标题")),
                        checkBox(group, "选择框段落标签", u("加网页段落标签"))}));
    return group;
}

QGroupBox* MainWindow::buildSiteGroup() {
    siteGroup_ = new QGroupBox;
    siteGroup_->setObjectName(u("分组框3"));
    auto* h = new QHBoxLayout(siteGroup_);
    h->setContentsMargins(8, 12, 8, 6);
    h->setSpacing(12);
    h->addWidget(buildSiteColumn());
    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    options->addWidget(buildBackendOptions(), 1);
    options->addWidget(buildArticleOptions());
    h->addLayout(options, 1);

    // In the group's title row at its right end; eventFilter keeps it there.
    accessMode_ = dropDown(siteGroup_, "组合框访问方式", u("访问方式"), {u("访问方式1"), u("访问方式2")});
    accessMode_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    siteGroup_->installEventFilter(this);
    return siteGroup_;
}

QWidget* MainWindow::buildRunArea() {
    auto* area = new QWidget;
    area->setObjectName(u("运行区"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* modes = new QButtonGroup(area);
    syncLoop_ = radio(area, "单选框同步循环", u("同步循环更新[循环一次间隔秒]："));
    sequential_ = radio(area, "单选框先后独立", u("先后独立更新[同时更新站点数]："));
    modes->addButton(syncLoop_);
    modes->addButton(sequential_);
    loopInterval_ = numberBox(area, "编辑框循环间隔", syncLoop_->text(), 5);
    parallelSites_ = numberBox(area, "编辑框同时站点数", sequential_->text(), 5);
    grid->addLayout(rowOf({syncLoop_, loopInterval_}), 0, 0);
    grid->addLayout(rowOf({sequential_, parallelSites_}), 1, 0);

    globalCountBox_ = checkBox(area, "选择框全局更新数量", u("全局更新数量:"));
    globalCount_ = numberBox(area, "编辑框全局更新数量", globalCountBox_->text(), 5);
    logButton_ = button(area, "按钮查看日志", u("查看日志"));
    grid->addLayout(rowOf({globalCountBox_, globalCount_}), 0, 1);
    grid->addLayout(rowOf({logButton_}), 1, 1);

    startButton_ = named<RightClickButton>(area, "按钮开始更新", u("开始站群更新"));
    startButton_->setAutoDefault(false);
    startButton_->setMinimumSize(260, 35);
    startButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    startButton_->setToolTip(u("左键：按过滤条件读取文章；右键：按通配符读取文章"));
    QFont big = startButton_->font();
    big.setBold(true);
    startButton_->setFont(big);
    grid->addWidget(startButton_, 0, 2, 2, 1, Qt::AlignBottom);

    retryBox_ = checkBox(area, "选择框失败时重复尝试", u("失败时重复尝试"));
    shutdownBox_ = checkBox(area, "选择框完成关机", u("更新完成自动关机"));
    readOrderBox_ = checkBox(area, "选择框按读入顺序发布", u("按读入顺序发布"));
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    checks->addWidget(retryBox_);
    checks->addWidget(shutdownBox_);
    checks->addWidget(readOrderBox_);
    grid->addLayout(checks, 0, 3, 2, 1);
    grid->setColumnStretch(2, 1);
    return area;
}

} // namespace vesk::ui
