/*
 * Builds a main window whose title and centred banner are both composed from programName() and
 * versionText(), so the two cannot disagree. The version is joined at compile time, so
 * VESK_VERSION has to be a string literal.
 */
#include "ui/main_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesk::ui {

QString MainWindow::programName() { return QStringLiteral("Vesk·Tessivane"); }

QString MainWindow::versionText() { return QStringLiteral("v" VESK_VERSION); }

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(programName() + QStringLiteral(" ") + versionText() +
                   QStringLiteral(" - EmpireCMS 站群文章批量发布工具"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    banner_ = new QLabel(programName() + QStringLiteral(" ") + versionText(), central);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setAlignment(Qt::AlignCenter);
    QFont font = banner_->font();
    font.setPointSize(font.pointSize() * 2);
    banner_->setFont(font);
    layout->addWidget(banner_);
    setCentralWidget(central);
    // Only the opening size; the user can still resize the window.
    resize(1082, 740);
    move(50, 50);
}

} // namespace vesk::ui
