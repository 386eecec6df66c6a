#include "seqop/VtdlModifySpeedLimitOpeartion.h"

#include "fs/VtfsZrpFileSystem.h"

#include <QtGlobal>

VtdlModifySpeedLimitOpeartion::VtdlModifySpeedLimitOpeartion(fs::VtfsZrpFileSystem* file_system, qint64 limit,
                                                             const QString& limit_text, QObject* parent)
    : VtdlSessionSequentialOperation(QStringLiteral("modspeedlimit"), parent),
      file_system_(file_system),
      limit_(limit),
      limit_text_(limit_text)
{
}

VtdlModifySpeedLimitOpeartion::~VtdlModifySpeedLimitOpeartion()
{
    detach_from_worker();
}

void VtdlModifySpeedLimitOpeartion::exec()
{
    qDebug("vtdl::seqop::modspeedlimitop::exec ...");
    const bool performed = perform("vtdl::seqop::modspeedlimitop", tr("Session error"), [this] {
        file_system_->notify_speed_limit(limit_, limit_text_.toStdU16String());
        qDebug("vtdl::seqop::modspeedlimitop::exec performed.");
    });
    if (!performed) {
        finished_.store(true);
        qDebug("vtdl::seqop::modspeedlimitop::exec skipped [not_performed].");
        return;
    }
    emit modifySpeedLimitPerformed(this);
    finished_.store(true);
    qDebug("vtdl::seqop::modspeedlimitop::exec done.");
}
