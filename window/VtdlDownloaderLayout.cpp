// The window's frame, menu and central area, put together from the rows
// made where they are handled: the save folder's line (VtdlSaveFolder), the
// speed selector (VtdlDownloaderSpeed.cpp), the tool bar
// (VtdlDownloaderResume.cpp), the status line (VtdlStateControls) and the
// entries' views (VtdlEntriesArea).
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "widgets/VtqwWidget.h"
#include "window/VtdlEntriesArea.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStateControls.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

void VtdlDownloader::setup_ui()
{
    // The generic set-up first, then what this window really is.
    setObjectName(QStringLiteral("VtdlDownloader"));
    resize(800, 600);
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName(QStringLiteral("centralwidget"));
    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 800, 22));
    setMenuBar(menubar);
    auto* statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);
    setWindowTitle(QCoreApplication::translate("VtdlDownloader", "VtdlDownloader"));

    setWindowTitle(QStringLiteral("Vormel Tessaly downloader"));
    // 640 x 360 at first and at least; the user's own size from the last launch.
    setMinimumSize(640, 360);
    resize(vtdl::VtdlPreferences::stored_window_size().expandedTo(QSize(640, 360)));

    create_menu_bar();
    create_status_bar();
    create_central();
    connect(this, &VtdlDownloader::fileEntryRequested, this, &VtdlDownloader::_onFileEntryRequested);
}

void VtdlDownloader::create_menu_bar()
{
    VtdlScopedLog log("vtdl::downloader::create_menu_bar");
    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    QMenu* help_menu = menubar->addMenu(tr("Help"));
    connect(help_menu, &QMenu::triggered, this, &VtdlDownloader::_onMenuActionTriggered);
    help_menu->addAction(tr("Application Diagnostic"));
    help_menu->addSeparator();
    help_menu->addAction(QIcon(QStringLiteral(":icons/Information.svg")), tr("About..."));
    setMenuBar(menubar);
}

QHBoxLayout* VtdlDownloader::create_top_row()
{
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    top->addLayout(save_folder_->create_line());
    top->addStretch();
    top->addLayout(create_speed_selector());
    top->addWidget(create_tool_bar());
    return top;
}

void VtdlDownloader::create_central()
{
    VtdlScopedLog log("vtdl::downloader::create_central");
    auto* central = new VtqwWidget(this);
    central->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    create_state_controls();
    layout->addLayout(create_top_row());
    layout->addLayout(state_controls_->create_status_line(this));

    entries_area_ = new VtdlEntriesArea(entry_model_, preferences_->progress_style_table,
                                        preferences_->show_remote_path, this);
    entries_area_->create(this, layout);
    connect(entries_area_, &VtdlEntriesArea::entryDoubleClicked, this, &VtdlDownloader::_onDownloadViewDoubleClicked);

    setCentralWidget(central);
}
