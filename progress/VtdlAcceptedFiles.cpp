#include "progress/VtdlAcceptedFiles.h"

#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlProgressTrace.h"

#include <algorithm>

VtdlAcceptedFiles::VtdlAcceptedFiles(VtdlDownloadEntryModel* model) : model_(model) {}

void VtdlAcceptedFiles::beginPass()
{
    batches_this_pass_ = 0;
}

std::vector<VtdlAcceptedFiles::Group> VtdlAcceptedFiles::groupByEntry(const QStringList& names) const
{
    // The transfer names an item's files one after the other, so the last
    // item found answers most names without a lookup.
    std::vector<Group> groups;
    for (const QString& name : names) {
        if (!groups.empty() && groups.back().entry->contains(name)) {
            groups.back().names.append(name);
            continue;
        }
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model_->findEntry(name));
        if (!entry)
            continue;
        auto same = std::find_if(groups.begin(), groups.end(), [entry](const Group& g) { return g.entry == entry; });
        if (same != groups.end())
            same->names.append(name);
        else
            groups.push_back(Group{entry, QStringList{name}});
    }
    return groups;
}

void VtdlAcceptedFiles::moveAcceptanceTo(VtdlDownloadEntry* entry)
{
    if (entry == accepted_entry_)
        return;
    if (accepted_entry_)
        emit accepted_entry_->filesListed(false);
    accepted_entry_ = entry;
}

void VtdlAcceptedFiles::accept(qint64 size, quint64 numFiles, const QStringList& names)
{
    // A later pass announces the batches an earlier one counted already.
    if (listed_ || batches_this_pass_++ < batches_counted_) {
        VTDL_TRACE("vtdl::dl::accepted_files::accept skipped [counted].");
        return;
    }
    ++batches_counted_;
    announced_bytes_ += qMax<qint64>(0, size);
    announced_files_ += numFiles;
    const std::vector<Group> groups = groupByEntry(names);
    if (groups.size() > 1)
        addSharedBatch(qMax<qint64>(0, size), groups);
    for (const Group& group : groups) {
        moveAcceptanceTo(group.entry);
        // A batch of one item gives it its bytes; a shared one only names.
        const qint64 bytes = groups.size() == 1 ? qMax<qint64>(0, size) : -1;
        emit group.entry->filesAccepted(bytes, bytes, quint64(group.names.size()), group.names);
    }
    if (groups.size() > 1)
        settle(shared_batches_.back());
}

void VtdlAcceptedFiles::addSharedBatch(qint64 size, const std::vector<Group>& groups)
{
    SharedBatch batch;
    batch.size = size;
    const int batchIndex = int(shared_batches_.size());
    for (const Group& group : groups) {
        Member member;
        member.entry = group.entry;
        if (group.entry->isDirectory()) {
            for (const QString& name : group.names)
                open_names_.insert(name, {batchIndex, int(batch.members.size())});
            member.unknown_names = int(group.names.size());
        } else {
            // A file item's size came with the listing.
            member.known_bytes = qMax<qint64>(0, group.entry->totalSize());
        }
        batch.members.push_back(member);
    }
    shared_batches_.push_back(std::move(batch));
}

void VtdlAcceptedFiles::resolve(SharedBatch& batch, Member& member, qint64 bytes)
{
    member.resolved = true;
    batch.resolved_bytes += bytes;
    if (member.entry && member.entry->isDirectory())
        member.entry->resolveShare(bytes);
}

// An item's share is known once all its names have started, or when it is
// the only one left: then it is what the others leave of the batch.
void VtdlAcceptedFiles::settle(SharedBatch& batch)
{
    Member* last = nullptr;
    int open = 0;
    for (Member& member : batch.members) {
        if (member.resolved)
            continue;
        if (member.unknown_names == 0) {
            resolve(batch, member, member.known_bytes);
            continue;
        }
        ++open;
        last = &member;
    }
    if (open == 1)
        resolve(batch, *last, qMax<qint64>(0, batch.size - batch.resolved_bytes));
}

void VtdlAcceptedFiles::listed()
{
    listed_ = true;
    if (accepted_entry_)
        emit accepted_entry_->filesListed(false);
    accepted_entry_ = nullptr;
    emit model_->filesListed(true);
}

void VtdlAcceptedFiles::fileStarted(const QString& path, qint64 size, VtdlDownloadEntry* entry)
{
    const auto found = open_names_.constFind(path);
    if (found != open_names_.constEnd()) {
        const auto [batchIndex, memberIndex] = *found;
        open_names_.erase(found);
        SharedBatch& batch = shared_batches_[size_t(batchIndex)];
        Member& member = batch.members[size_t(memberIndex)];
        member.known_bytes += qMax<qint64>(0, size);
        --member.unknown_names;
        if (!member.resolved)
            settle(batch);
    }
    if (listed_ && entry)
        completePassedEmptyFolders(model_->rowOf(entry));
}

// The transfer goes through the items in order: once a file of a later item
// starts, an empty folder before it has been made.
void VtdlAcceptedFiles::completePassedEmptyFolders(int beforeRow)
{
    for (; empty_folder_cursor_ < beforeRow; ++empty_folder_cursor_) {
        VtdlDownloadEntry* entry = model_->entryAt(empty_folder_cursor_);
        if (entry && entry->isDirectory() && !entry->isCompleted() && !entry->isFailed() &&
            entry->fileProgressModel()->rowCount() == 0)
            emit entry->fileTransferCompleted(entry->name());
    }
}

VtdlDownloadEntryModel::Totals VtdlAcceptedFiles::totals() const
{
    VtdlDownloadEntryModel::Totals totals = model_->totals();
    for (const SharedBatch& batch : shared_batches_) {
        const bool open = std::any_of(batch.members.begin(), batch.members.end(),
                                      [](const Member& member) { return !member.resolved; });
        if (open)
            totals.bytes_total += quint64(qMax<qint64>(0, batch.size - batch.resolved_bytes));
    }
    if (listed_)
        totals.any_size_open = false;
    return totals;
}
