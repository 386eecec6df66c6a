/*
 * Keeps the state of a close: begin() marks its start and collects callbacks, finish() marks the
 * end of the teardown and runs them once. A single-shot timer limits the time between the two, and
 * the question box is tracked by a QPointer, which turns null when the box deletes itself.
 */
#include "window/VtdlClosing.h"

#include "widgets/VtqwMessageBox.h"

#include <QCoreApplication>
#include <QPushButton>

VtdlClosing::VtdlClosing(QWidget* window) : QObject(window), window_(window)
{
    deadline_.setSingleShot(true);
}

bool VtdlClosing::begin(std::function<void()> then)
{
    if (then)
        waiters_.push_back(std::move(then));
    // A later call only adds its callback; the first caller alone goes on to tear down.
    if (closing_)
        return false;
    closing_ = true;
    // This stops a running deadline, so start_deadline() has to come after begin().
    deadline_.stop();
    return true;
}

void VtdlClosing::finish(bool tell_waiters)
{
    closing_ = true;
    torn_down_ = true;
    if (!tell_waiters)
        return;
    std::vector<std::function<void()>> waiters;
    // Swapped out first, so that a waiter calling begin() cannot change the vector during the
    // loop.
    waiters.swap(waiters_);
    for (auto& waiter : waiters)
        waiter();
}

void VtdlClosing::start_deadline(std::function<void()> expired)
{
    // Without this, the callback of an earlier start would run as well.
    deadline_.disconnect(this);
    connect(&deadline_, &QTimer::timeout, this, std::move(expired));
    deadline_.start(kCloseDeadlineMs);
}

void VtdlClosing::stop_deadline()
{
    deadline_.stop();
}

bool VtdlClosing::raise_question()
{
    if (!question_)
        return false;
    question_->raise();
    return true;
}

void VtdlClosing::ask(std::function<void()> stop)
{
    // The window's texts, translated in its context.
    auto* box = new VtqwMessageBox(
        QMessageBox::Question, QCoreApplication::translate("VtdlDownloader", "Confirmation"),
        QCoreApplication::translate("VtdlDownloader", "A download is in progress. Stop it and close the window?"),
        QMessageBox::NoButton, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QMessageBox::Yes)->setText(QCoreApplication::translate("VtdlDownloader", "Stop and close"));
    QPushButton* keep = box->addButton(QMessageBox::No);
    keep->setText(QCoreApplication::translate("VtdlDownloader", "Keep downloading"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::finished, this, [this, box, stop = std::move(stop)] {
        const bool stopping = box->clickedButton() && box->standardButton(box->clickedButton()) == QMessageBox::Yes;
        qDebug("vtdl::downloader::close_question answered (stop=%d).", stopping ? 1 : 0);
        // The teardown may finish while the box is open; a late Yes then does nothing.
        if (stopping && !torn_down_)
            stop();
    });
    question_ = box;
    if (window_->isMinimized())
        window_->showNormal();
    window_->raise();
    box->open();
}
