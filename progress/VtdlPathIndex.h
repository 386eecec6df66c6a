// The paths of a folder item's files, numbered in the order they were added,
// and the number of each path. A folder may hold a million files, so each
// path is kept once, as UTF-8 in large blocks that never move, and looked up
// through an open-addressing table of numbers: about 30 bytes per path
// besides its text, where a map of QStrings costs several allocations each.
#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <memory>
#include <vector>

class VtdlPathIndex {
public:
    int size() const { return static_cast<int>(entries_.size()); }
    // The number of `path`, or -1 when it has not been added.
    int find(QStringView path) const;
    // Adds `path` unless it is there, and returns its number.
    int add(QStringView path);
    QString at(int number) const;

private:
    struct Entry {
        const char* text;
        quint32 size;
        quint32 hash;
    };

    static quint32 hashOf(QStringView path);
    static bool equal(QStringView path, const Entry& entry);
    const char* store(const QByteArray& text);
    void grow();
    // The slot of `path`: the one holding its number, or the free one where
    // it would go.
    std::size_t slotOf(QStringView path, quint32 hash) const;

    // A deque grows by blocks, so adding never copies the entries made.
    std::deque<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_left_ = 0;
    char* block_next_ = nullptr;
    // Number + 1 of the path in each slot, 0 for a free one.
    std::vector<quint32> slots_;
};
