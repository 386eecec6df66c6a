// What the window's controls show for the controller's state: the tool
// buttons, the speed selector and the status line, from one table. Changes
// are coalesced: however many fields a step changes, the controls are
// refreshed once, on the next event-loop turn, from the state read then.
#pragma once

#include "window/VtdlDownloader.h"

#include <QObject>
#include <functional>

class QComboBox;
class QToolButton;
class VtqwLabel;

class VtdlStateControls : public QObject {
    Q_OBJECT

public:
    using State = VtdlDownloader::ControllerState;
    // What a refresh reads: the state, and the two facts the controls show
    // beyond it.
    struct Reading {
        State state;
        bool suspend_requested;
        qint64 countdown_left;
    };
    using Reader = std::function<Reading()>;

    struct Widgets {
        QToolButton* suspend;
        QToolButton* resume;
        QComboBox* speed;
        VtqwLabel* status;
    };

    VtdlStateControls(Reader reader, Widgets widgets, bool listing_line, QObject* parent);

    static const char* state_name(State state);
    State shown() const { return shown_; }

    void schedule_refresh();
    void refresh();

private:
    void show_status_line(State state, qint64 countdown_left);

    Reader reader_;
    Widgets widgets_;
    // The listing's line is shown in the window (the folder is chosen
    // before the listing, and the connect dialog is gone by then).
    bool listing_line_;
    bool pending_ = false;
    State shown_ = State::Starting;
};
