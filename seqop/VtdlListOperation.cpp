/*
 * Reads the working directory on the session worker and keeps the worker there until the receiver
 * has taken the entries. exec runs list through run_exec; list fills listed_files_, and
 * listPerformed then hands out the operation itself rather than a copy of the entries. onConfirmed
 * or abandonment ends the wait.
 */
#include "seqop/VtdlListOperation.h"

#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"

#include <QtGlobal>
#include <memory>

VtdlListOperation::VtdlListOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("list"), parent), file_system_(file_system)
{
}

VtdlListOperation::~VtdlListOperation()
{
    // Has to happen here, while listed_files_ and the flags that exec uses still exist.
    detach_from_worker();
}

void VtdlListOperation::list()
{
    file_system_->read_workdir();
    const std::u16string workdir = file_system_->get_workdir();
    listed_files_.set_base_path(QString::fromStdU16String(workdir));

    std::vector<fs::VtfsZrpRemoteFile*> entries;
    // The entries belong to us also when the listing throws halfway.
    struct Owner {
        std::vector<fs::VtfsZrpRemoteFile*>& entries;
        ~Owner()
        {
            for (fs::VtfsZrpRemoteFile* entry : entries)
                delete entry;
        }
    } owner{entries};
    std::int32_t links = 0;
    file_system_->list_files_ex(workdir, entries, links, false, false, false);
    for (const fs::VtfsZrpRemoteFile* entry : entries) {
        if (!entry || entry->name() == QLatin1String(".") || entry->name() == QLatin1String(".."))
            continue;
        // Takes over name, size and folder flag, because Owner deletes the entry when list
        // returns.
        listed_files_.files().push_back(new VtdlListedFile(entry->name(), entry->size(), entry->is_dir()));
    }
}

void VtdlListOperation::exec()
{
    run_exec("vtdl::seqop::listop", tr("Session error"), finished_, [this] { list(); }, [this] {
        emit listPerformed(this);
        // No time limit while the controller walks the entries; a stopped
        // queue or a vanished owner ends the wait, since nobody will confirm.
        if (wait_until([this] { return confirmed_.load(); }))
            wait_for_finished();
        else
            qDebug("vtdl::seqop::listop::exec wait_ended [abandoned].");
    });
}

void VtdlListOperation::onConfirmed()
{
    qDebug("vtdl::seqop::listop::on_confirmed ...");
    // finished_ goes up before confirmed_, so the worker released by confirmed_ finds
    // wait_for_finished already satisfied and does not sit out its 500 ms.
    finished_.store(true);
    confirmed_.store(true);
    wake_waiters();
    qDebug("vtdl::seqop::listop::on_confirmed done.");
}
