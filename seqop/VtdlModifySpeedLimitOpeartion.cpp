/*
 * Passes a new speed limit to the facade on the session worker and reports it with a signal.
 */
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
    // When notify_speed_limit throws, run_exec skips the signal but still marks the operation
    // finished, so it does not hold the queue's owner up.
    run_exec("vtdl::seqop::modspeedlimitop", tr("Session error"), finished_, [this] { file_system_->notify_speed_limit(limit_, limit_text_.toStdU16String()); }, [this] {
        emit modifySpeedLimitPerformed(this);
    });
}
