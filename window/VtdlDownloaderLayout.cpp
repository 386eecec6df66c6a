// The window's frame, menu, central area and tool bar; the entries' views
// are VtdlEntriesArea's.
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwUtility.h"
#include "widgets/VtqwWidget.h"
#include "window/VtdlEntriesArea.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

VtqwLabel* icon_label(const QString& icon, QWidget* parent)
{
    auto* label = new VtqwLabel(parent);
    label->setPixmap(QIcon(icon).pixmap(16, 16));
    return label;
}

}  // namespace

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

QToolButton* VtdlDownloader::create_tool_button(const QString& icon, const QString& tooltip, const QString& command)
{
    auto* action = new QAction(QIcon(icon), tooltip, this);
    action->setToolTip(tooltip);
    action->setData(command);
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAccessibleName(tooltip);
    button->setEnabled(false);
    connect(button, &QToolButton::triggered, this, &VtdlDownloader::_onMenuActionTriggered);
    return button;
}

QHBoxLayout* VtdlDownloader::create_top_row()
{
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    top->addLayout(save_folder_->create_line());
    top->addStretch();

    auto* speed = new QHBoxLayout;
    speed->setSpacing(4);
    speed->setContentsMargins(0, 0, 4, 0);
    VtqwLabel* speed_icon_label = icon_label(QStringLiteral(":icons/SpeedMeter.svg"), this);
    speed_icon_label->setToolTip(tr("Download speed"));
    speed_combo_ = new QComboBox(this);
    speed_combo_->setObjectName(QStringLiteral("speedSelector"));
    speed_combo_->setAccessibleName(tr("Download speed"));
    auto* speed_unit_label = new QLabel(QStringLiteral("B/s"), this);
    // Screen readers on Linux name a combo box by the label it is the buddy
    // of, not by its own accessible name: the speed icon is that label.
    speed_icon_label->setObjectName(QStringLiteral("speedCaption"));
    speed_icon_label->setAccessibleName(tr("Download speed"));
    speed_icon_label->setBuddy(speed_combo_);
    speed_apply_button_ = new QPushButton(tr("Change"), this);
    speed_apply_button_->setVisible(false);
    speed_apply_button_->setEnabled(false);
    connect(speed_apply_button_, &QPushButton::pressed, this, &VtdlDownloader::_onSpeedLimitApplyButtonPressed);
    speed->addWidget(speed_icon_label);
    speed->addWidget(speed_combo_);
    speed->addWidget(speed_unit_label);
    speed->addWidget(speed_apply_button_);
    top->addLayout(speed);

    auto* tool_bar = new QToolBar(this);
    tool_bar->setMovable(false);
    tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool_bar->setIconSize(QSize(16, 16));
    tool_bar->addSeparator();
    suspend_button_ = create_tool_button(QStringLiteral(":icons/SuspendTransfer.svg"), tr("Suspend transfer"),
                                         QStringLiteral("control::suspend"));
    suspend_button_->setObjectName(QStringLiteral("suspendButton"));
    resume_button_ = create_tool_button(QStringLiteral(":icons/ResumeTransfer.svg"), tr("Re-start transfer"),
                                        QStringLiteral("control::resume"));
    resume_button_->setObjectName(QStringLiteral("resumeButton"));
    tool_bar->addWidget(suspend_button_);
    tool_bar->addWidget(resume_button_);
    top->addWidget(tool_bar);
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
    layout->addLayout(create_top_row());

    auto* status_column = new QVBoxLayout;
    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(4);
    status_row->setContentsMargins(2, 2, 2, 2);
    status_label_ = new VtqwLabel(this);
    status_label_->setObjectName(QStringLiteral("statusLabel"));
    status_label_->setVisible(false);
    status_row->addWidget(status_label_);
    status_column->addLayout(status_row);
    layout->addLayout(status_column);

    entries_area_ = new VtdlEntriesArea(entry_model_, preferences_->progress_style_table,
                                        preferences_->show_remote_path, this);
    entries_area_->create(this, layout);
    connect(entries_area_, &VtdlEntriesArea::entryDoubleClicked, this, &VtdlDownloader::_onDownloadViewDoubleClicked);

    setCentralWidget(central);
    create_speed_selector();
    create_state_controls();
}
