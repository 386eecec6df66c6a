// The speed selector's slots, handed to VtdlSpeedSelector, and how a
// requested limit reaches the connection.
#include "window/VtdlDownloader.h"

#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSpeedSelector.h"

#include <QComboBox>

void VtdlDownloader::create_speed_selector()
{
    speed_selector_ = new VtdlSpeedSelector(preferences_, speed_combo_, speed_apply_button_, this);
    connect(speed_selector_, &VtdlSpeedSelector::limitRequested, this, &VtdlDownloader::speedLimitRequested);
    connect(speed_combo_, &QComboBox::currentIndexChanged, this,
            &VtdlDownloader::_onSpeedLimitComboBoxCurrentIndexChanged);
    connect(speed_combo_, &QComboBox::currentTextChanged, this,
            &VtdlDownloader::_onSpeedLimitComboBoxCurrentTextChanged);
    speed_selector_->rebuild();
}

const QString& VtdlDownloader::speed_text() const
{
    return speed_selector_->current().text();
}

void VtdlDownloader::_onSpeedLimitComboBoxCurrentIndexChanged(int index)
{
    speed_selector_->pick(index);
}

void VtdlDownloader::_onSpeedLimitComboBoxCurrentTextChanged(QString)
{
    speed_selector_->text_edited();
}

void VtdlDownloader::_onSpeedLimitApplyButtonPressed()
{
    speed_selector_->apply_text();
}

void VtdlDownloader::change_speed_limit_on_op_entered()
{
    speed_selector_->on_operation_entered();
}

void VtdlDownloader::_onSpeedLimitRequested(int64_t limit, QString limitAsFormatted)
{
    if (!file_system_ || !steps_.connected)
        return;
    speed_selector_->sent_on_connection();
    auto* op = new VtdlModifySpeedLimitOpeartion(file_system_.get(), limit, limitAsFormatted, queues_);
    connect(op, &VtdlModifySpeedLimitOpeartion::modifySpeedLimitPerformed, this,
            &VtdlDownloader::_onSpeedLimitModified);
    // The session queue may still be releasing the list operation or an
    // earlier change; the limit shown must become the limit in force.
    queues_->submit_session(op, "on_speed_limit_requested");
}

void VtdlDownloader::_onSpeedLimitModified(VtdlModifySpeedLimitOpeartion*) {}
