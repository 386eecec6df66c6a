/*
 * Derives the enabled buttons, the speed selector and the status line from one reading of the
 * controller's state. schedule_refresh() queues at most one refresh() at a time; that calls the
 * reader, looks the state up in kControls and sets the widgets. The tool buttons, speed selector
 * and status label must all be in place before the first refresh, which uses them without a null
 * check.
 */
#include "window/VtdlStateControls.h"

#include "widgets/VtqwLabel.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// What each state allows; the status line is chosen in show_status_line.
struct Controls {
    VtdlStateControls::State state;
    bool suspend;
    bool resume;
    bool speed;
};

using S = VtdlStateControls::State;
// One row for each state. A state without a row would leave the three controls as the previous
// state set them. CountingDown is the one state that allows both suspending and resuming.
constexpr Controls kControls[] = {
    {S::Starting, false, false, true},      {S::Connecting, false, false, true},
    {S::AskingHostKey, false, false, true}, {S::ChoosingFolder, false, false, true},
    {S::Listing, false, false, true},       {S::Downloading, true, false, true},
    {S::Suspended, false, true, true},      {S::CountingDown, true, true, true},
    {S::Completed, false, false, false},    {S::Failed, false, true, true},
    {S::Closing, false, false, false},
};

}  // namespace

const char* VtdlStateControls::state_name(State state)
{
    switch (state) {
    case S::Starting: return "starting";
    case S::Connecting: return "connecting";
    case S::AskingHostKey: return "asking_host_key";
    case S::ChoosingFolder: return "choosing_folder";
    case S::Listing: return "listing";
    case S::Downloading: return "downloading";
    case S::Suspended: return "suspended";
    case S::CountingDown: return "counting_down";
    case S::Completed: return "completed";
    case S::Failed: return "failed";
    case S::Closing: return "closing";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new state lacks a name.
    return "unknown";
}

VtdlStateControls::VtdlStateControls(Reader reader, bool listing_line, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), listing_line_(listing_line)
{
}

void VtdlStateControls::control_commands(QToolButton* suspend, QToolButton* resume)
{
    suspend_ = suspend;
    resume_ = resume;
    suspend_->setEnabled(false);
    resume_->setEnabled(false);
}

QLayout* VtdlStateControls::create_status_line(QWidget* window)
{
    // The label belongs to the window, while the returned layout still needs to be installed by
    // the caller.
    auto* column = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->setContentsMargins(2, 2, 2, 2);
    status_ = new VtqwLabel(window);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setVisible(false);
    row->addWidget(status_);
    column->addLayout(row);
    return column;
}

void VtdlStateControls::hide_status_line()
{
    status_->setVisible(false);
}

void VtdlStateControls::schedule_refresh()
{
    if (pending_)
        return;
    pending_ = true;
    // With this object as the context, a queued call is discarded if the object is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void VtdlStateControls::refresh()
{
    // Reset before the reader runs, so a change made from here on can queue another refresh.
    // Calling refresh() directly does not cancel one already queued; that one simply repeats the
    // work.
    pending_ = false;
    const Reading now = reader_();
    if (now.state != shown_)
        qDebug("vtdl::downloader::state %s -> %s.", state_name(shown_), state_name(now.state));
    // States passed through between two refreshes are neither shown nor logged.
    shown_ = now.state;
    // For Downloading the row allows suspending, but with suspend_requested set the test gives
    // true && !(true && true), so the button is disabled. In CountingDown the flag has no effect
    // and the button stays enabled.
    for (const Controls& row : kControls) {
        if (row.state != now.state)
            continue;
        // A suspension asked for is on its way: nothing more to suspend.
        suspend_->setEnabled(row.suspend && !(now.state == S::Downloading && now.suspend_requested));
        resume_->setEnabled(row.resume);
        speed_->setEnabled(row.speed);
    }
    // The tray's one command, Exit, is offered in every state.
    show_status_line(now.state, now.countdown_left);
}

void VtdlStateControls::show_status_line(State state, qint64 countdown_left)
{
    // The window's texts, translated in its context.
    QString text;
    // With countdown_left 5 the line reads "Run auto-resume after 5 seconds."; the number moves
    // only when another refresh runs.
    if (state == S::CountingDown)
        text = QCoreApplication::translate("VtdlDownloader", "Run auto-resume after %1 seconds.").arg(countdown_left);
    else if (state == S::Listing && listing_line_)
        text = QCoreApplication::translate("VtdlDownloader", "Listing download files ...");
    if (!text.isEmpty())
        status_->setText(text);
    // An empty text hides the label, which keeps its old text unseen until the next one replaces
    // it.
    status_->setVisible(!text.isEmpty());
}
