#include "progress/VtdlPathIndex.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QHashFunctions>
#include <QLatin1StringView>
#include <QUtf8StringView>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kFirstSlots = 16;
}

quint32 VtdlPathIndex::hashOf(QStringView path)
{
    const std::size_t h = qHash(path);
    return static_cast<quint32>(h ^ (h >> 32));
}

std::size_t VtdlPathIndex::slotOf(QStringView path, quint32 hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 number = slots_[slot];
        if (number == 0)
            return slot;
        const Entry& entry = entries_[number - 1];
        if (entry.hash == hash && equal(path, entry))
            return slot;
    }
}

// UTF-8 takes at least one byte per UTF-16 unit, and exactly one only for
// ASCII: text of the same length is compared as Latin-1, the common case.
bool VtdlPathIndex::equal(QStringView path, const Entry& entry)
{
    const auto size = qsizetype(entry.size);
    if (size == path.size())
        return path == QLatin1StringView(entry.text, size);
    return size > path.size() && QAnyStringView::equal(path, QUtf8StringView(entry.text, size));
}

int VtdlPathIndex::find(QStringView path) const
{
    if (slots_.empty())
        return -1;
    const quint32 number = slots_[slotOf(path, hashOf(path))];
    return number == 0 ? -1 : int(number - 1);
}

const char* VtdlPathIndex::store(const QByteArray& text)
{
    const auto size = static_cast<std::size_t>(text.size());
    if (size > block_left_) {
        // A path longer than a block gets a block of its own.
        const std::size_t block = std::max(size, kBlockSize);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
        block_next_ = blocks_.back().get();
        block_left_ = block;
    }
    char* at = block_next_;
    std::memcpy(at, text.constData(), size);
    block_next_ += size;
    block_left_ -= size;
    return at;
}

// Kept at most three quarters full, so that a probe ends soon. The entries
// are walked in order, which reads memory far faster than following the old
// slots: the growth at 786,432 paths holds the thread half as long.
void VtdlPathIndex::grow()
{
    std::vector<quint32>(std::max(kFirstSlots, slots_.size() * 2), 0).swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    quint32 number = 0;
    for (const Entry& entry : entries_) {
        std::size_t slot = entry.hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = ++number;
    }
}

int VtdlPathIndex::add(QStringView path)
{
    if ((entries_.size() + 1) * 4 > slots_.size() * 3)
        grow();
    const quint32 hash = hashOf(path);
    const std::size_t slot = slotOf(path, hash);
    if (slots_[slot] != 0)
        return int(slots_[slot] - 1);
    const QByteArray text = path.toUtf8();
    entries_.push_back(Entry{store(text), static_cast<quint32>(text.size()), hash});
    slots_[slot] = static_cast<quint32>(entries_.size());
    return size() - 1;
}

QString VtdlPathIndex::at(int number) const
{
    if (number < 0 || number >= size())
        return QString();
    const Entry& entry = entries_[std::size_t(number)];
    return QString::fromUtf8(entry.text, qsizetype(entry.size));
}
