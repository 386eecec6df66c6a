// The controller state derived from the steps' fields: which state shows
// when several hold at once (a countdown while suspended, a reconnect while
// suspended, a close during anything).
#include "window/VtdlDownloadSteps.h"

#include <QTest>

namespace {

using DlState = VtdlDownloadSteps::DlState;
using S = VtdlDownloadSteps::State;

// One row of the table, filled positionally in derivedState; the name is what a failing row
// prints.
struct Case {
    const char* name;
    VtdlDownloadSteps steps;
    // Its five flags are given by position. The rows show the order: closing, countdown, proxy
    // start, host-key question, running operation. Reordering the members would silently change
    // what the rows test.
    VtdlDownloadSteps::Elsewhere elsewhere;
    S expected;
};

// The completed, failed, aborted and choosing_folder flags keep their defaults here; flagged()
// raises them on top.
VtdlDownloadSteps steps_with(DlState dl_state, bool connected, bool listed)
{
    VtdlDownloadSteps steps;
    steps.dl_state = dl_state;
    steps.connected = connected;
    steps.listed = listed;
    return steps;
}

// The pointer to member lets one helper raise whichever flag a row needs. The steps come in by
// value, so shared ones such as transferring stay unchanged.
VtdlDownloadSteps flagged(bool VtdlDownloadSteps::*flag, VtdlDownloadSteps steps = {})
{
    steps.*flag = true;
    return steps;
}

}  // namespace

class DownloadStepsTest : public QObject {
    Q_OBJECT
private slots:
    void derivedState()
    {
        const VtdlDownloadSteps::Elsewhere none{};
        const VtdlDownloadSteps suspended = steps_with(DlState::Suspended, true, true);
        const VtdlDownloadSteps transferring = steps_with(DlState::Transferring, true, true);
        // Most rows set two competing conditions to pin which one wins: a suspended operation with
        // a countdown gives CountingDown, while a completed one with the same countdown still
        // gives Completed.
        const Case cases[] = {
            {"nothing yet", {}, none, S::Connecting},
            {"proxy starting", {}, {false, false, true, false, true}, S::Starting},
            {"host-key question", {}, {false, false, false, true, true}, S::AskingHostKey},
            {"open operation running", {}, {false, false, false, false, true}, S::Connecting},
            {"connected, not listed", steps_with(DlState::Idle, true, false), none, S::Listing},
            {"folder dialog over the proxy start", flagged(&VtdlDownloadSteps::choosing_folder),
             {false, false, true, false, true}, S::ChoosingFolder},
            {"started", steps_with(DlState::Started, true, true), none, S::Downloading},
            {"transferring", transferring, none, S::Downloading},
            {"suspended", suspended, none, S::Suspended},
            {"countdown while suspended", suspended, {false, true, false, false, false}, S::CountingDown},
            {"reconnect while suspended", steps_with(DlState::Suspended, false, true),
             {false, false, false, false, true}, S::Connecting},
            {"failed step, reconnect under way", flagged(&VtdlDownloadSteps::failed),
             {false, false, false, false, true}, S::Failed},
            {"completed", flagged(&VtdlDownloadSteps::completed, transferring), none, S::Completed},
            {"completed by the operation's state", steps_with(DlState::Completed, true, true),
             {false, true, false, false, false}, S::Completed},
            {"aborted while transferring", flagged(&VtdlDownloadSteps::aborted, transferring), none, S::Closing},
            {"closing a completed download", flagged(&VtdlDownloadSteps::completed), {true, false, false, false, false},
             S::Closing},
        };
        // QVERIFY2 returns at the first mismatch, so rows after a failing one are not checked in
        // that run.
        for (const Case& c : cases)
            QVERIFY2(c.steps.derive(c.elsewhere) == c.expected, c.name);
    }
};

// derive() works on plain values, so no GUI application object is needed.
QTEST_GUILESS_MAIN(DownloadStepsTest)
#include "qtest_download_steps.moc"
