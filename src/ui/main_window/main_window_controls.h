#pragma once

// The main window's controls that its code works with, each made once under its
// design name by the builders of main_window_layout.cpp, which return them typed. A
// control renamed or missing is a build error here, never a lookup by name that finds
// nothing. The site options that a site keeps are bound to their fields as they are
// made (SiteFormControls) and are not listed here unless a rule touches them.

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QStyle;
class QToolButton;
class QWidget;

namespace vesk::ui {

class ColumnTreePanel;
class RightClickButton;
class SiteFormControls;
class SiteListModel;

struct HeaderControls {
    QWidget* strip = nullptr;  // 图片框1
    QToolButton* help = nullptr;
    QToolButton* save = nullptr;
    QToolButton* batchTools = nullptr;
    QToolButton* scheduledTasks = nullptr;
};

// The left column of the site group: the list, its buttons and the login fields.
struct SiteColumnControls {
    QWidget* column = nullptr;
    QListView* list = nullptr;  // 列表框
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QPushButton* importSites = nullptr;
    QPushButton* exportSites = nullptr;
    QPushButton* tickAll = nullptr;
    QPushButton* tickNone = nullptr;
    QPushButton* invertTicks = nullptr;
    QPushButton* add = nullptr;
    QPushButton* modify = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* stopSite = nullptr;  // 按钮停止更新, over 添加 and 修改 during a run
};

struct BackendOptionControls {
    QGroupBox* group = nullptr;  // 分组框发帖选项1
    QPushButton* keywords = nullptr;
    QComboBox* keywordMode = nullptr;
    QLineEdit* keywordCountMin = nullptr;
    QLineEdit* keywordCountMax = nullptr;
    QPushButton* tags = nullptr;
    QComboBox* tagMode = nullptr;
    QLineEdit* tagCountMin = nullptr;
    QLineEdit* tagCountMax = nullptr;
    QPushButton* authors = nullptr;
    QLineEdit* authorList = nullptr;
    QButtonGroup* urlModes = nullptr;
    QRadioButton* urlRandom = nullptr;
    QLineEdit* urlLettersMin = nullptr;
    QLineEdit* urlLettersMax = nullptr;
    QComboBox* scheduleUnit = nullptr;
    QLineEdit* scheduleStep = nullptr;
    QLineEdit* scheduleTimeOfDay = nullptr;
    QCheckBox* firstPostImmediate = nullptr;
    QCheckBox* bytePaging = nullptr;
    QLineEdit* pageBytes = nullptr;
    ColumnTreePanel* columns = nullptr;
};

struct ArticleOptionControls {
    QGroupBox* group = nullptr;  // 分组框发帖选项
    QLineEdit* articleDir = nullptr;
    RightClickButton* chooseDir = nullptr;
};

struct RunAreaControls {
    QWidget* area = nullptr;
    QRadioButton* syncLoop = nullptr;
    QRadioButton* sequential = nullptr;
    QLineEdit* loopInterval = nullptr;
    QLineEdit* parallelSites = nullptr;
    QCheckBox* globalCountBox = nullptr;
    QLineEdit* globalCount = nullptr;
    QPushButton* log = nullptr;
    RightClickButton* start = nullptr;
    QCheckBox* retry = nullptr;
    QCheckBox* shutdown = nullptr;
    QCheckBox* readOrder = nullptr;
};

struct SiteGroupControls {
    QGroupBox* group = nullptr;  // 分组框3
    QComboBox* accessMode = nullptr;  // in the group's title row
    SiteColumnControls sites;
    BackendOptionControls backend;
    ArticleOptionControls article;
};

HeaderControls buildHeader(QStyle& style);
// The site list, the login fields and the two option groups; every control a site
// keeps is bound to `form` as it is made.
SiteGroupControls buildSiteGroup(SiteListModel& model, SiteFormControls& form);
RunAreaControls buildRunArea();

} // namespace vesk::ui
