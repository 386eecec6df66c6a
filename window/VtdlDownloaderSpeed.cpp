// The speed selector and how a choice becomes the limit of the connection.
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "app/VtdlSpeedLimit.h"
#include "app/VtdlSpeedLimitRegistry.h"
#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "window/VtdlQueueGate.h"

#include <QComboBox>
#include <QPushButton>

void VtdlDownloader::rebuild_speed_selector()
{
    QObject scope;
    vtdl::VtdlSpeedLimitRegistry* registry = preferences_->speed_selector_registry(&scope);
    if (speed_.is_chosen() && !registry->find(speed_.text()))
        registry->add(speed_.text());
    const QList<vtdl::VtdlSpeedLimit*> limits = registry->query(true, &scope);
    const qint64 current = speed_.bytes_per_second();

    speed_combo_->disconnect(this);
    speed_combo_->clear();
    int selected = -1;
    for (const vtdl::VtdlSpeedLimit* limit : limits) {
        speed_combo_->addItem(limit->text, QVariant::fromValue<qint64>(limit->value));
        if (selected < 0 && limit->value == current)
            selected = speed_combo_->count() - 1;
    }
    speed_combo_->setCurrentIndex(selected);
    speed_combo_->setEditable(false);
    speed_apply_button_->setEnabled(false);
    connect(speed_combo_, &QComboBox::currentIndexChanged, this,
            &VtdlDownloader::_onSpeedLimitComboBoxCurrentIndexChanged);
    connect(speed_combo_, &QComboBox::currentTextChanged, this,
            &VtdlDownloader::_onSpeedLimitComboBoxCurrentTextChanged);
}

void VtdlDownloader::_onSpeedLimitComboBoxCurrentIndexChanged(int index)
{
    if (index < 0)
        return;
    change_speed_limit(VtdlSpeedLimitValue::parse(speed_combo_->itemText(index)), true);
}

void VtdlDownloader::_onSpeedLimitComboBoxCurrentTextChanged(QString)
{
    speed_apply_button_->setEnabled(false);
}

void VtdlDownloader::_onSpeedLimitApplyButtonPressed()
{
    const VtdlSpeedLimitValue limit = VtdlSpeedLimitValue::parse(speed_combo_->currentText());
    if (limit.bytes_per_second() > 0)
        change_speed_limit(limit, false);
}

void VtdlDownloader::change_speed_limit(const VtdlSpeedLimitValue& limit, bool changed_by_user)
{
    qDebug("vtdl::downloader::change_speed_limit %lld %s B/s change_by_user=%d ...",
           static_cast<long long>(limit.bytes_per_second()), qUtf8Printable(limit.text()), changed_by_user ? 1 : 0);
    emit speedLimitRequested(limit.bytes_per_second(), limit.text());
    speed_ = limit;
    if (changed_by_user) {
        if (!speed_changed_by_user_)
            initial_speed_at_user_change_ = configured_speed_;
        speed_changed_by_user_ = true;
        qDebug("vtdl::downloader::change_speed_limit initial_at_changed_by_user %s B/s",
               qUtf8Printable(initial_speed_at_user_change_.text()));
    }
    rebuild_speed_selector();
    qDebug("vtdl::downloader::change_speed_limit done.");
}

void VtdlDownloader::_onSpeedLimitRequested(int64_t limit, QString limitAsFormatted)
{
    if (!file_system_ || !connected_)
        return;
    speed_sent_on_connection_ = true;
    auto* op = new VtdlModifySpeedLimitOpeartion(file_system_.get(), limit, limitAsFormatted, this);
    connect(op, &VtdlModifySpeedLimitOpeartion::modifySpeedLimitPerformed, this,
            &VtdlDownloader::_onSpeedLimitModified);
    // The session queue may still be releasing the list operation or an
    // earlier change; the limit shown must become the limit in force.
    session_gate_->submit(op, "on_speed_limit_requested");
}

void VtdlDownloader::_onSpeedLimitModified(VtdlModifySpeedLimitOpeartion*) {}

void VtdlDownloader::change_speed_limit_on_op_entered()
{
    qDebug("vtdl::downloader::change_speed_limit_on_op_entered current_limit %s changed_by_user %d "
           "initial_limit_at_changed_by_user %s ...",
           qUtf8Printable(speed_.text()), speed_changed_by_user_ ? 1 : 0,
           qUtf8Printable(initial_speed_at_user_change_.text()));
    const QString conf_init = configured_speed_.text();
    if (speed_changed_by_user_ && initial_speed_at_user_change_ == configured_speed_) {
        // A new connection starts with the configured limit: put the user's
        // choice back in force, once per connection.
        if (!speed_sent_on_connection_)
            emit speedLimitRequested(speed_.bytes_per_second(), speed_.text());
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered skipped "
               "[changed_by_user_and_init_limit_not_changed, conf_init %s].",
               qUtf8Printable(conf_init));
        return;
    }
    speed_changed_by_user_ = false;
    initial_speed_at_user_change_ = VtdlSpeedLimitValue();
    if (configured_speed_ != speed_) {
        change_speed_limit(configured_speed_, false);
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered done.");
    } else {
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered skipped [ident_current_and_init, conf_init %s].",
               qUtf8Printable(conf_init));
    }
}
