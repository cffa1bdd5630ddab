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

#include "ui/main_window/column_tree_panel.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/site_form_controls.h"
#include "ui/main_window/site_list_model.h"
#include "ui/shared/colour_picker.h"
#include "ui/shared/right_click_button.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

// Room for a caption without the style's usual minimum button width, which would not
// let four buttons share the site list's narrow column.
void fitCaption(QAbstractButton* b) {
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
}

template <class Button>
Button* named(QWidget* parent, const QString& name, const QString& caption) {
    return makeNamedButton<Button>(parent, name, caption);
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = named<QPushButton>(parent, name, caption);
    b->setAutoDefault(false);
    fitCaption(b);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption) {
    return named<QCheckBox>(parent, name, caption);
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption) {
    return named<QRadioButton>(parent, name, caption);
}

QLabel* label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

QLineEdit* textBox(QWidget* parent, const QString& name, const QString& labelText) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(labelText);
    return e;
}

// A box for a short number: wide enough for `digits` digits and no wider.
QLineEdit* numberBox(QWidget* parent, const QString& name, const QString& labelText, int digits = 4) {
    QLineEdit* e = textBox(parent, name, labelText);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
    return e;
}

QComboBox* dropDown(QWidget* parent, const QString& name, const QString& labelText, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setAccessibleName(labelText);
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

} // namespace

QWidget* MainWindow::buildHeader() {
    header_ = new QWidget;
    header_->setObjectName(u"图片框1"_s);
    header_->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(header_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(16, 2, 16, 2);
    links->setSpacing(16);

    auto link = [this](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(header_);
        b->setObjectName(name);
        b->setText(caption);
        b->setAccessibleName(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(40, 40));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(72);
        return b;
    };
    helpLink_ = link(u"按钮疑点说明"_s, u"疑点说明"_s, QStyle::SP_MessageBoxQuestion);
    saveLink_ = link(u"按钮全局保存"_s, u"全局保存"_s, QStyle::SP_DialogSaveButton);
    batchLink_ = link(u"按钮批处理工具"_s, u"批处理工具"_s, QStyle::SP_FileDialogDetailedView);
    scheduleLink_ = link(u"按钮计划任务"_s, u"计划任务"_s, QStyle::SP_BrowserReload);
    links->addWidget(helpLink_);
    links->addWidget(saveLink_);
    links->addStretch(1);
    links->addWidget(batchLink_);
    links->addWidget(scheduleLink_);
    outer->addLayout(links, 1);
    outer->addWidget(line(header_, u"标签13"_s, QFrame::HLine));
    header_->setFixedHeight(90);
    return header_;
}

QWidget* MainWindow::buildSiteColumn() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    upButton_ = button(column, u"按钮上移"_s, u"上移"_s);
    downButton_ = button(column, u"按钮下移"_s, u"下移"_s);
    importButton_ = button(column, u"按钮导入"_s, u"导入"_s);
    exportButton_ = button(column, u"按钮导出"_s, u"导出"_s);
    v->addLayout(rowOf({upButton_, downButton_, importButton_, exportButton_}, false));

    tickAllButton_ = button(column, u"按钮启用"_s, u"+"_s);
    tickNoneButton_ = button(column, u"按钮不启"_s, u"-"_s);
    invertButton_ = button(column, u"按钮反启"_s, u"+ -"_s);
    v->addLayout(rowOf({tickAllButton_, tickNoneButton_, invertButton_}, false));

    siteView_ = new QListView(column);
    siteView_->setObjectName(u"列表框"_s);
    siteView_->setAccessibleName(u"网站列表"_s);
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
    addButton_ = button(column, u"按钮添加"_s, u"添加"_s);
    modifyButton_ = button(column, u"按钮修改"_s, u"修改"_s);
    deleteButton_ = button(column, u"按钮删除"_s, u"删除"_s);
    clearButton_ = button(column, u"按钮清空"_s, u"清空"_s);
    stopSiteButton_ = button(column, u"按钮停止更新"_s, u"停止更新选定站点"_s);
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
    field(u"域名："_s, textBox(column, u"编辑框域名"_s, u"域名："_s));
    field(u"用户："_s, textBox(column, u"编辑框用户"_s, u"用户："_s));
    field(u"密码："_s, textBox(column, u"编辑框密码"_s, u"密码："_s));
    field(u"编码："_s, dropDown(column, u"组合框编码"_s, u"编码："_s, {u"UTF-8"_s, u"GBK"_s}));
    field(u"目录："_s, textBox(column, u"编辑框目录"_s, u"目录："_s));
    field(u"提问："_s, dropDown(column, u"组合框提问"_s, u"提问："_s,
                               {u"无安全提问"_s, u"母亲的名字"_s, u"爷爷的名字"_s, u"父亲出生城市"_s,
                                u"某位老师名字"_s, u"计算机型号"_s, u"喜欢餐馆名字"_s, u"驾照最后四位数字"_s}));
    field(u"答案："_s, textBox(column, u"编辑框答案"_s, u"答案："_s));
    field(u"认证："_s, textBox(column, u"编辑框认证码"_s, u"认证："_s));
    field(u"协议："_s, checkBox(column, u"选择框https"_s, u"使用 https 发布"_s));
    for (QComboBox* c : column->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    v->addLayout(login);

    column->setFixedWidth(190);
    return column;
}

QGroupBox* MainWindow::buildBackendOptions() {
    auto* group = new QGroupBox(u"后台选项"_s);
    group->setObjectName(u"分组框发帖选项1"_s);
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

    keywordsButton_ = button(group, u"按钮输入关键词组"_s, u"输入关键词组"_s);
    keywordMode_ = dropDown(group, u"组合框关键词方式"_s, u"关 键 词："_s, wordModes());
    addRow(u"关 键 词："_s, rowOf({keywordsButton_, label(group, u"关键词数："_s),
                                  numberBox(group, u"编辑框关键词数1"_s, u"关键词数："_s, 3), label(group, u"-"_s),
                                  numberBox(group, u"编辑框关键词数2"_s, u"关键词数："_s, 3), keywordMode_}));

    tagsButton_ = button(group, u"按钮输入标签组"_s, u"输入标签组"_s);
    tagMode_ = dropDown(group, u"组合框标签方式"_s, u"随机标签："_s, wordModes());
    addRow(u"随机标签："_s, rowOf({tagsButton_, label(group, u"标 签 数："_s),
                                  numberBox(group, u"编辑框标签数1"_s, u"标 签 数："_s, 3), label(group, u"-"_s),
                                  numberBox(group, u"编辑框标签数2"_s, u"标 签 数："_s, 3), tagMode_}));

    authorsButton_ = button(group, u"按钮输入作者组"_s, u"输入作者组"_s);
    authors_ = textBox(group, u"编辑框作者组"_s, u"文章作者："_s);
    addRow(u"文章作者："_s, rowOf({authorsButton_, authors_}, false));

    addRow(u"内容摘要："_s, rowOf({label(group, u"提取文章开头的"_s),
                                  numberBox(group, u"编辑框内容摘要数1"_s, u"内容摘要："_s, 5), label(group, u"到"_s),
                                  numberBox(group, u"编辑框内容摘要数2"_s, u"内容摘要："_s, 5),
                                  label(group, u"个字符"_s)}));

    urlModes_ = new QButtonGroup(group);
    QRadioButton* urlDefault = radio(group, u"单选框默认地址"_s, u"默认"_s);
    QRadioButton* urlInitials = radio(group, u"单选框标题首拼"_s, u"标题首拼"_s);
    urlRandom_ = radio(group, u"单选框随机字母"_s, u"随机字母"_s);
    urlModes_->addButton(urlDefault, 0);
    urlModes_->addButton(urlInitials, 1);
    urlModes_->addButton(urlRandom_, 2);
    addRow(u"文章地址："_s, rowOf({urlDefault, urlInitials, urlRandom_,
                                  numberBox(group, u"编辑框字母数1"_s, u"文章地址："_s, 2), label(group, u"到"_s),
                                  numberBox(group, u"编辑框字母数2"_s, u"文章地址："_s, 2), label(group, u"位字母"_s),
                                  checkBox(group, u"选择框无日期"_s, u"无日期"_s)}));

    addRow(u"信息来源："_s, rowOf({textBox(group, u"编辑框信息来源"_s, u"信息来源："_s), label(group, u"点击数："_s),
                                  numberBox(group, u"编辑框点击数1"_s, u"点击数："_s), label(group, u"-"_s),
                                  numberBox(group, u"编辑框点击数2"_s, u"点击数："_s)}, false));

    auto* colour = new ColourPicker(group);
    colour->setObjectName(u"颜色选择器颜色"_s);
    colour->setAccessibleName(u"标题属性："_s);
    addRow(u"标题属性："_s, rowOf({checkBox(group, u"选择框粗体"_s, u"粗体"_s), checkBox(group, u"选择框斜体"_s, u"斜体"_s),
                                  checkBox(group, u"选择框删除线"_s, u"删除线"_s), colour, label(group, u"下载数："_s),
                                  numberBox(group, u"编辑框下载数1"_s, u"下载数："_s), label(group, u"-"_s),
                                  numberBox(group, u"编辑框下载数2"_s, u"下载数："_s)}));

    addRow(u"排序属性："_s, rowOf({dropDown(group, u"组合框推荐"_s, u"排序属性："_s, levels(u"不推荐"_s, u"级推荐"_s)),
                                  dropDown(group, u"组合框头条"_s, u"排序属性："_s, levels(u"非头条"_s, u"级头条"_s)),
                                  dropDown(group, u"组合框置顶"_s, u"排序属性："_s, levels(u"不置顶"_s, u"级置顶"_s))}));

    addRow(u"权限设置："_s, rowOf({dropDown(group, u"组合框权限设置"_s, u"权限设置："_s,
                                           {u"游客"_s, u"普通会员"_s, u"企业会员"_s, u"VIP会员"_s, u"企业VIP会员"_s}),
                                  label(group, u"扣除点数："_s), numberBox(group, u"编辑框扣除点数"_s, u"扣除点数："_s),
                                  checkBox(group, u"选择框关闭评论"_s, u"关闭评论"_s)}));

    scheduleUnit_ = dropDown(group, u"组合框定时类型"_s, u"定时发布："_s, {u"无定时"_s, u"秒"_s, u"分"_s, u"小时"_s, u"天"_s});
    addRow(u"定时发布："_s, rowOf({scheduleUnit_, numberBox(group, u"编辑框定时值"_s, u"定时发布："_s),
                                  numberBox(group, u"编辑框当天时间"_s, u"定时发布："_s, 8),
                                  checkBox(group, u"选择框首篇立即显示"_s, u"首篇立即显示"_s)}));

    addRow({}, rowOf({checkBox(group, u"选择框关键字替换"_s, u"关键字替换"_s),
                      checkBox(group, u"选择框远程保存图片"_s, u"远程保存图片"_s),
                      checkBox(group, u"选择框加水印"_s, u"加水印"_s),
                      checkBox(group, u"选择框远程保存Flash"_s, u"远程保存FLASH："_s),
                      numberBox(group, u"编辑框Flash前缀"_s, u"远程保存FLASH："_s, 7)}));

    bytePaging_ = checkBox(group, u"选择框字节分页"_s, u"每"_s);
    addRow({}, rowOf({checkBox(group, u"选择框图片分页"_s, u"图片分页"_s), bytePaging_,
                      numberBox(group, u"编辑框分页字节数"_s, u"字节分一页"_s, 5), label(group, u"字节分一页"_s),
                      label(group, u"第"_s), numberBox(group, u"编辑框缩略图序号"_s, u"图为缩略图"_s, 2),
                      label(group, u"图为缩略图"_s), numberBox(group, u"编辑框缩略图宽"_s, u"图为缩略图"_s, 3),
                      label(group, u"x"_s), numberBox(group, u"编辑框缩略图高"_s, u"x"_s, 3)}));
    rows->setRowStretch(r, 1);
    h->addLayout(rows);

    h->addWidget(line(group, u"标签17"_s, QFrame::VLine));

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    columnPanel_ = new ColumnTreePanel(group);
    columnPanel_->setMinimumWidth(264);
    right->addWidget(columnPanel_, 1);
    right->addWidget(dropDown(group, u"组合框刷新HTML类型"_s, u"后台选项"_s,
                              {u"不刷新栏目和首页HTML"_s, u"全部更新完成时刷新HTML"_s, u"每更新一篇时刷新HTML"_s}));
    h->addLayout(right, 1);
    return group;
}

QGroupBox* MainWindow::buildArticleOptions() {
    auto* group = new QGroupBox(u"文章选项"_s);
    group->setObjectName(u"分组框发帖选项"_s);
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(4);

    articleDir_ = textBox(group, u"编辑框文章目录"_s, u"文章目录："_s);
    articleDir_->setMinimumWidth(260);
    chooseDirButton_ = named<RightClickButton>(group, u"按钮选择目录"_s, u".."_s);
    chooseDirButton_->setAutoDefault(false);
    chooseDirButton_->setFixedWidth(chooseDirButton_->fontMetrics().horizontalAdvance(u"..."_s) + 14);
    chooseDirButton_->setToolTip(u"左键选择文件夹，右键在文件管理器中打开"_s);
    // The chooser sits at the right end of the directory box, as part of it.
    auto* dir = new QHBoxLayout;
    dir->setSpacing(0);
    dir->addWidget(articleDir_, 1);
    dir->addWidget(chooseDirButton_);
    QLineEdit* filter = numberBox(group, u"编辑框文件过滤"_s, u"文章目录："_s, 7);
    v->addLayout(rowOf({label(group, u"文章目录："_s), dir, filter,
                        dropDown(group, u"组合框文件编码"_s, u"文章目录："_s,
                                 {u"自动识别"_s, u"GBK"_s, u"UTF-8"_s, u"Unicode"_s, u"Unicode BE"_s})},
                       false));
    static_cast<QHBoxLayout*>(v->itemAt(0)->layout())->setStretch(1, 1);

    v->addLayout(rowOf({label(group, u"更新数量："_s), numberBox(group, u"编辑框更新数量"_s, u"更新数量："_s),
                        label(group, u"每篇间隔秒："_s), numberBox(group, u"编辑框更新间隔1"_s, u"每篇间隔秒："_s, 5),
                        label(group, u"-"_s), numberBox(group, u"编辑框更新间隔2"_s, u"每篇间隔秒："_s, 5),
                        checkBox(group, u"选择框删除已更新文章"_s, u"删除已更新文章"_s),
                        checkBox(group, u"选择框首行标题"_s, u"文章首行当标题"_s),
                        checkBox(group, u"选择框段落标签"_s, u"加网页段落标签"_s)}));
    return group;
}

QGroupBox* MainWindow::buildSiteGroup() {
    siteGroup_ = new QGroupBox;
    siteGroup_->setObjectName(u"分组框3"_s);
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
    accessMode_ = dropDown(siteGroup_, u"组合框访问方式"_s, u"访问方式"_s, {u"访问方式1"_s, u"访问方式2"_s});
    accessMode_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    siteGroup_->installEventFilter(this);
    return siteGroup_;
}

QWidget* MainWindow::buildRunArea() {
    auto* area = new QWidget;
    area->setObjectName(u"运行区"_s);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* modes = new QButtonGroup(area);
    syncLoop_ = radio(area, u"单选框同步循环"_s, u"同步循环更新[循环一次间隔秒]："_s);
    sequential_ = radio(area, u"单选框先后独立"_s, u"先后独立更新[同时更新站点数]："_s);
    modes->addButton(syncLoop_);
    modes->addButton(sequential_);
    loopInterval_ = numberBox(area, u"编辑框循环间隔"_s, syncLoop_->text(), 5);
    parallelSites_ = numberBox(area, u"编辑框同时站点数"_s, sequential_->text(), 5);
    grid->addLayout(rowOf({syncLoop_, loopInterval_}), 0, 0);
    grid->addLayout(rowOf({sequential_, parallelSites_}), 1, 0);

    globalCountBox_ = checkBox(area, u"选择框全局更新数量"_s, u"全局更新数量:"_s);
    globalCount_ = numberBox(area, u"编辑框全局更新数量"_s, globalCountBox_->text(), 5);
    logButton_ = button(area, u"按钮查看日志"_s, u"查看日志"_s);
    grid->addLayout(rowOf({globalCountBox_, globalCount_}), 0, 1);
    grid->addLayout(rowOf({logButton_}), 1, 1);

    startButton_ = named<RightClickButton>(area, u"按钮开始更新"_s, u"开始站群更新"_s);
    startButton_->setAutoDefault(false);
    startButton_->setMinimumSize(260, 35);
    startButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    startButton_->setToolTip(u"左键：按过滤条件读取文章；右键：按通配符读取文章"_s);
    QFont big = startButton_->font();
    big.setBold(true);
    startButton_->setFont(big);
    grid->addWidget(startButton_, 0, 2, 2, 1, Qt::AlignBottom);

    retryBox_ = checkBox(area, u"选择框失败时重复尝试"_s, u"失败时重复尝试"_s);
    shutdownBox_ = checkBox(area, u"选择框完成关机"_s, u"更新完成自动关机"_s);
    readOrderBox_ = checkBox(area, u"选择框按读入顺序发布"_s, u"按读入顺序发布"_s);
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
