#include "seqop/VtdlCloseOperation.h"

#include "fs/VtfsZrpFileSystem.h"

#include <QtGlobal>

VtdlCloseOperation::VtdlCloseOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("close"), parent), file_system_(file_system)
{
}

VtdlCloseOperation::~VtdlCloseOperation()
{
    detach_from_worker();
}

void VtdlCloseOperation::exec()
{
    qDebug("vtdl::seqop::closeop::exec ...");
    const bool performed = perform("vtdl::seqop::closeop", tr("Session error"), [this] {
        file_system_->close();
        qDebug("vtdl::seqop::closeop::exec performed.");
    });
    if (!performed) {
        finished_.store(true);
        qDebug("vtdl::seqop::closeop::exec skipped [not_performed].");
        return;
    }
    emit closePerformed(this);
    finished_.store(true);
    qDebug("vtdl::seqop::closeop::exec done.");
}
