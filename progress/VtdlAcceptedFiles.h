// The transfer's accepted files, as they come in batches before any file
// starts: each batch's names go to the items that hold them, the batches add
// up to the download's announced totals, and an item's share of a batch that
// also names other items is settled as the sizes of its files become known.
#pragma once

#include "progress/VtdlDownloadEntryModel.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class VtdlDownloadEntry;

class VtdlAcceptedFiles {
public:
    explicit VtdlAcceptedFiles(VtdlDownloadEntryModel* model);

    // A new download operation starts. It announces the same batches again;
    // those already counted by an earlier pass are not counted twice.
    void beginPass();
    void accept(qint64 size, quint64 numFiles, const QStringList& names);
    // The transfer's own listing is over: every item knows its names.
    void listed();
    // A file starts: its size may settle a shared batch, and empty folders
    // before its item have been passed.
    void fileStarted(const QString& path, qint64 size, VtdlDownloadEntry* entry);

    // The model's totals with the bytes of batches not yet settled per item;
    // no size is open once the transfer has announced everything.
    VtdlDownloadEntryModel::Totals totals() const;
    bool isListed() const { return listed_; }
    qint64 announcedBytes() const { return announced_bytes_; }
    quint64 announcedFiles() const { return announced_files_; }

private:
    struct Member {
        QPointer<VtdlDownloadEntry> entry;
        int unknown_names = 0;
        qint64 known_bytes = 0;
        bool resolved = false;
    };
    struct SharedBatch {
        qint64 size = 0;
        qint64 resolved_bytes = 0;
        std::vector<Member> members;
    };
    struct Group {
        VtdlDownloadEntry* entry;
        QStringList names;
    };

    std::vector<Group> groupByEntry(const QStringList& names) const;
    void moveAcceptanceTo(VtdlDownloadEntry* entry);
    void addSharedBatch(qint64 size, const std::vector<Group>& groups);
    void settle(SharedBatch& batch);
    static void resolve(SharedBatch& batch, Member& member, qint64 bytes);
    void completePassedEmptyFolders(int beforeRow);

    VtdlDownloadEntryModel* model_;
    QPointer<VtdlDownloadEntry> accepted_entry_;
    qint64 announced_bytes_ = 0;
    quint64 announced_files_ = 0;
    int batches_counted_ = 0;
    int batches_this_pass_ = 0;
    bool listed_ = false;
    int empty_folder_cursor_ = 0;
    std::vector<SharedBatch> shared_batches_;
    // Names of shared batches whose files have not started: batch, member.
    QHash<QString, std::pair<int, int>> open_names_;
};
