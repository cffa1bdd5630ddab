#pragma once

#include <QMainWindow>

class QLabel;

namespace vesk::ui {

// The program's main window. For now it only names the program and its version;
// the working surface arrives with the main-window work.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static QString programName();
    static QString versionText();

private:
    QLabel* banner_ = nullptr;
};

} // namespace vesk::ui
