#include "app/VtdlSystemTrayIcon.h"

#include "app/VtdlUtility.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QWidget>

namespace vtdl {

namespace {

#define SYSTRAYICON "vtdl::dl::tray::systrayicon::"

const QString kExitCommand = QStringLiteral("app:exit");

VtdlSystemTrayIcon* g_instance = nullptr;

}  // namespace

VtdlSystemTrayIcon::VtdlSystemTrayIcon(QObject* parent)
    : QSystemTrayIcon(parent), start_time_(QDateTime::currentDateTime())
{
    if (!g_instance)
        g_instance = this;
}

VtdlSystemTrayIcon::~VtdlSystemTrayIcon()
{
    if (g_instance == this)
        g_instance = nullptr;
    // A context menu has no parent to take it along.
    delete menu_;
}

VtdlSystemTrayIcon* VtdlSystemTrayIcon::instance()
{
    return g_instance;
}

void VtdlSystemTrayIcon::setup()
{
    qDebug(SYSTRAYICON "setup ...");
    setIcon(QIcon(QStringLiteral(":icons/Application.svg")));
    start_time_ = QDateTime::currentDateTime();
    setToolTip(VtdlUtility::product_name());
    if (!menu_) {
        menu_ = new QMenu();
        QAction* exit = menu_->addAction(tr("Exit"));
        exit->setData(kExitCommand);
        exit->setToolTip(QString());
        actions_.insert(kExitCommand, exit);
        connect(menu_, &QMenu::triggered, this, &VtdlSystemTrayIcon::_onMenuActionTriggered);
        setContextMenu(menu_);
    }
    // Without a notification area there is nothing to show the icon in (and
    // Qt's fallback would only warn); the rest of the program works the same.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        setVisible(true);
    qDebug(SYSTRAYICON "setup done (support_msg=%d).", int(supportsMessages()));
}

void VtdlSystemTrayIcon::set_downloader(QWidget* downloader)
{
    downloader_ = downloader;
}

void VtdlSystemTrayIcon::_onMenuActionTriggered(QAction* action)
{
    qDebug(SYSTRAYICON "on_menu_action_triggered ...");
    if (!action || action->data().toString() != kExitCommand) {
        qDebug(SYSTRAYICON "on_menu_action_triggered skipped [unknown_command].");
        return;
    }
    // Also while the window is still hidden (connecting, choosing the
    // folder): closing it ends the program the same way in every state.
    if (!downloader_) {
        qDebug(SYSTRAYICON "on_menu_action_triggered done [no_window].");
        QCoreApplication::quit();
        return;
    }
    downloader_->close();
    qDebug(SYSTRAYICON "on_menu_action_triggered done.");
}

void VtdlSystemTrayIcon::_onDownloaderShown()
{
    qDebug(SYSTRAYICON "login_win_on_shown ...");
    qDebug(SYSTRAYICON "login_win_on_shown done.");
}

void VtdlSystemTrayIcon::_onDownloaderHidden()
{
    qDebug(SYSTRAYICON "login_win_on_hidden ...");
    qDebug(SYSTRAYICON "login_win_on_hidden done.");
}

}  // namespace vtdl
