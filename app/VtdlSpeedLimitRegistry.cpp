/*
 * Keeps the presets in the order they were added and hands them out as copies. Sorting touches
 * only the copied list, so the registry's own order never changes. One ranking function serves
 * both the sorted query and the search for its first entry, which keeps the two in agreement.
 */
#include "app/VtdlSpeedLimitRegistry.h"

#include <QDebug>
#include <algorithm>
#include <limits>

namespace vtdl {

namespace {

// Ranks 0 as the largest number, so values 1000, 0 and 5000 sort as 0, 5000, 1000.
qint64 sort_key(const VtdlSpeedLimit* limit)
{
    return limit->value > 0 ? limit->value : std::numeric_limits<qint64>::max();
}

}  // namespace

VtdlSpeedLimitRegistry::VtdlSpeedLimitRegistry(QObject* parent) : QObject(parent)
{
}

void VtdlSpeedLimitRegistry::add(const QString& text)
{
    qDebug().noquote().nospace() << "vtdl::prefs::speed_limit_reg::add " << text << " ...";
    // The registry is the entry's parent and deletes it. Duplicates are not filtered out here.
    entries_.append(new VtdlSpeedLimit(text, this));
    qDebug("vtdl::prefs::speed_limit_reg::add done.");
}

// Entries hold normalised text, so another spelling of the same speed is not found.
bool VtdlSpeedLimitRegistry::find(const QString& text) const
{
    return std::any_of(entries_.cbegin(), entries_.cend(),
                       [&text](const VtdlSpeedLimit* limit) { return limit->text == text; });
}

QList<VtdlSpeedLimit*> VtdlSpeedLimitRegistry::query(bool sort, QObject* parent) const
{
    qDebug("vtdl::prefs::speed_limit_reg::query sort=%d ...", sort ? 1 : 0);
    QList<VtdlSpeedLimit*> result;
    result.reserve(entries_.size());
    for (const VtdlSpeedLimit* limit : entries_)
        result.append(limit->copy(parent));
    if (sort) {
        // Stable, so entries of equal value keep the order in which they were added.
        std::stable_sort(result.begin(), result.end(), [](const VtdlSpeedLimit* a, const VtdlSpeedLimit* b) {
            return sort_key(a) > sort_key(b);
        });
    }
    qDebug("vtdl::prefs::speed_limit_reg::query done (queried=%zu).", static_cast<std::size_t>(result.size()));
    return result;
}

QString VtdlSpeedLimitRegistry::first_text() const
{
    // The first of the largest keys, which is where a stable sort puts it.
    const VtdlSpeedLimit* first = nullptr;
    for (const VtdlSpeedLimit* limit : entries_) {
        // The strict comparison keeps the earliest of equal entries, as the stable sort does.
        if (!first || sort_key(limit) > sort_key(first))
            first = limit;
    }
    return first ? first->text : QString();
}

VtdlSpeedLimitRegistry* VtdlSpeedLimitRegistry::copy(QObject* parent) const
{
    auto* registry = new VtdlSpeedLimitRegistry(parent);
    // The copies belong to the new registry, so they outlive this one.
    for (const VtdlSpeedLimit* limit : entries_)
        registry->entries_.append(limit->copy(registry));
    return registry;
}

}  // namespace vtdl
