// The speed selector's widgets and slots, handed to VtdlSpeedSelector, and
// how a requested limit reaches the connection.
#include "window/VtdlDownloader.h"

#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSpeedSelector.h"
#include "window/VtdlStateControls.h"
#include "widgets/VtqwLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

QHBoxLayout* VtdlDownloader::create_speed_selector()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->setContentsMargins(0, 0, 4, 0);
    auto* icon_label = new VtqwLabel(this);
    icon_label->setPixmap(QIcon(QStringLiteral(":icons/SpeedMeter.svg")).pixmap(16, 16));
    icon_label->setToolTip(tr("Download speed"));
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("speedSelector"));
    combo->setAccessibleName(tr("Download speed"));
    auto* unit_label = new QLabel(QStringLiteral("B/s"), this);
    // Screen readers on Linux name a combo box by the label it is the buddy
    // of, not by its own accessible name: the speed icon is that label.
    icon_label->setObjectName(QStringLiteral("speedCaption"));
    icon_label->setAccessibleName(tr("Download speed"));
    icon_label->setBuddy(combo);
    auto* apply = new QPushButton(tr("Change"), this);
    apply->setVisible(false);
    apply->setEnabled(false);
    connect(apply, &QPushButton::pressed, this, &VtdlDownloader::_onSpeedLimitApplyButtonPressed);
    row->addWidget(icon_label);
    row->addWidget(combo);
    row->addWidget(unit_label);
    row->addWidget(apply);

    speed_selector_ = new VtdlSpeedSelector(preferences_, combo, apply, this);
    connect(speed_selector_, &VtdlSpeedSelector::limitRequested, this, &VtdlDownloader::speedLimitRequested);
    connect(combo, &QComboBox::currentIndexChanged, this, &VtdlDownloader::_onSpeedLimitComboBoxCurrentIndexChanged);
    connect(combo, &QComboBox::currentTextChanged, this, &VtdlDownloader::_onSpeedLimitComboBoxCurrentTextChanged);
    state_controls_->control_speed(combo);
    speed_selector_->rebuild();
    return row;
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
    if (!file_system() || !steps_.connected)
        return;
    speed_selector_->sent_on_connection();
    auto* op = new VtdlModifySpeedLimitOpeartion(file_system(), limit, limitAsFormatted, queues_);
    connect(op, &VtdlModifySpeedLimitOpeartion::modifySpeedLimitPerformed, this,
            &VtdlDownloader::_onSpeedLimitModified);
    // The session queue may still be releasing the list operation or an
    // earlier change; the limit shown must become the limit in force.
    queues_->submit_session(op, "on_speed_limit_requested");
}

void VtdlDownloader::_onSpeedLimitModified(VtdlModifySpeedLimitOpeartion*) {}
