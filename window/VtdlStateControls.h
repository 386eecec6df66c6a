// What the window's controls show for the controller's state: the tool
// buttons, the speed selector and the status line (which it makes), from one
// table. Changes are coalesced: however many fields a step changes, the
// controls are refreshed once, on the next event-loop turn, from the state
// read then.
#pragma once

#include "window/VtdlDownloadSteps.h"

#include <QObject>
#include <functional>

class QComboBox;
class QLayout;
class QToolButton;
class QWidget;
class VtqwLabel;

class VtdlStateControls : public QObject {
    Q_OBJECT

public:
    using State = VtdlDownloadSteps::State;
    // What a refresh reads: the state, and the two facts the controls show
    // beyond it.
    struct Reading {
        State state;
        bool suspend_requested;
        qint64 countdown_left;
    };
    using Reader = std::function<Reading()>;

    VtdlStateControls(Reader reader, bool listing_line, QObject* parent);

    // The status line under the tool bar, hidden while it has nothing to say.
    QLayout* create_status_line(QWidget* window);
    // The widgets each state enables; disabled until the first refresh.
    void control_commands(QToolButton* suspend, QToolButton* resume);
    void control_speed(QComboBox* speed) { speed_ = speed; }
    void hide_status_line();

    static const char* state_name(State state);
    State shown() const { return shown_; }

    void schedule_refresh();
    void refresh();

private:
    void show_status_line(State state, qint64 countdown_left);

    Reader reader_;
    QToolButton* suspend_ = nullptr;
    QToolButton* resume_ = nullptr;
    QComboBox* speed_ = nullptr;
    VtqwLabel* status_ = nullptr;
    // The listing's line is shown in the window (the folder is chosen
    // before the listing, and the connect dialog is gone by then).
    bool listing_line_;
    bool pending_ = false;
    State shown_ = State::Starting;
};
