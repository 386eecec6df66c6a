// Helpers for driving the shell's dialogs: message boxes answered once they
// run modally, the installation folder pointed elsewhere, the rows of a
// dialog's group boxes as shown, and screenshots.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QWidget;

// Accepts every message box that runs modally while it lives and notes its
// title and text.
class ModalBoxCloser : public QObject {
public:
    ModalBoxCloser();
    QStringList seen;

private:
    void look();
    QTimer timer_;
};

// VTDL_INSTALL_DIR set to `dir` for the object's lifetime.
class ScopedInstallDir {
public:
    explicit ScopedInstallDir(const QString& dir);
    ~ScopedInstallDir();
    ScopedInstallDir(const ScopedInstallDir&) = delete;
    ScopedInstallDir& operator=(const ScopedInstallDir&) = delete;

private:
    QByteArray previous_;
};

// The rows of the group box titled `title`, as "label|value" (an icon cell
// counts as empty text), in grid order.
QStringList group_rows(const QWidget* dialog, const QString& title);
// Titles of the dialog's group boxes, top to bottom.
QStringList group_titles(const QWidget* dialog);

// Writes the widget as <dir>/<name>.png, dir being VTDL_SCREENSHOT_DIR or the
// working folder; returns the path, empty on failure.
QString save_screenshot(QWidget* widget, const QString& name);
