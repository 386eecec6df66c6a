// Files of the folder moved aside for Keep both while the server's copy
// arrives in their place. Each move is written to a journal first, so that
// a program killed in between still puts the user's file back: the next
// download into the same folder settles what the journal names before it
// starts. Worker thread only.
#pragma once

#include <QString>
#include <vector>

class VtdlKeptFiles {
public:
    // `journal` empty: moves are not journalled (no record index).
    void set_journal(const QString& journal) { journal_ = journal; }

    // Moves `target` to a hidden name beside it; false when it cannot move
    // (the file is then not to be overwritten).
    bool move_aside(const QString& target);
    // `target` has ended: whatever arrived there moves to the first free
    // "name (n).ext", the kept file goes back.
    void settle(const QString& target);
    void settle_all();
    // Settles the moves a journal from an earlier run names, below
    // `destination` only, and removes the journal.
    void settle_journalled(const QString& destination);

private:
    struct Kept {
        QString target;
        QString aside;
    };

    static void put_back(const Kept& kept);
    // Rewrites the journal with the files away now, or removes it when none is.
    void write_journal() const;

    QString journal_;
    std::vector<Kept> kept_;
};
