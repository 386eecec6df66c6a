/*
 * Passes the file system's close call to the base class's run_exec, together with a second
 * callable that emits closePerformed.
 */
#include "seqop/VtdlCloseOperation.h"

#include "fs/VtfsZrpFileSystem.h"

#include <QtGlobal>

VtdlCloseOperation::VtdlCloseOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("close"), parent), file_system_(file_system)
{
}

VtdlCloseOperation::~VtdlCloseOperation()
{
    // Detached here, while the members that exec's callables use still exist.
    detach_from_worker();
}

void VtdlCloseOperation::exec()
{
    run_exec("vtdl::seqop::closeop", tr("Session error"), finished_, [this] { file_system_->close(); }, [this] {
        emit closePerformed(this);
    });
}
