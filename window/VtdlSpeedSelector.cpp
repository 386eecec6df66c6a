/*
 * Keeps the combo box and the requested speed limit in step. User picks and the apply button lead
 * to change(), which emits the request, records the limit as current and rebuilds the list. When
 * an operation starts, on_operation_entered() either keeps the user's choice, repeating the
 * request if this connection has not had it, or returns to the configured limit.
 */
#include "window/VtdlSpeedSelector.h"

#include "app/VtdlPreferences.h"
#include "app/VtdlSpeedLimit.h"
#include "app/VtdlSpeedLimitRegistry.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

VtdlSpeedSelector::VtdlSpeedSelector(const vtdl::VtdlPreferences* preferences, QComboBox* combo,
                                     QPushButton* apply, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      combo_(combo),
      apply_(apply),
      configured_(VtdlSpeedLimitValue::parse(preferences ? preferences->speed_limit : QString()))
{
}

void VtdlSpeedSelector::rebuild()
{
    QObject scope;
    vtdl::VtdlSpeedLimitRegistry* registry = preferences_->speed_selector_registry(&scope);
    // A current limit missing from the registry is added first, so that the list has an item to
    // select for it.
    if (current_.is_chosen() && !registry->find(current_.text()))
        registry->add(current_.text());
    const QList<vtdl::VtdlSpeedLimit*> limits = registry->query(true, &scope);
    const qint64 value = current_.bytes_per_second();

    // Clearing and refilling the combo box would otherwise emit index changes that look like picks
    // by the user.
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    int selected = -1;
    for (const vtdl::VtdlSpeedLimit* limit : limits) {
        combo_->addItem(limit->text, QVariant::fromValue<qint64>(limit->value));
        // Matching is by speed, not text, and the first match wins: with "1M" and "1024K" both
        // listed, the earlier one is selected. Without a match the index stays -1.
        if (selected < 0 && limit->value == value)
            selected = combo_->count() - 1;
    }
    combo_->setCurrentIndex(selected);
    combo_->setEditable(false);
    apply_->setEnabled(false);
}

void VtdlSpeedSelector::pick(int index)
{
    // A combo box reports -1 when it has no current item.
    if (index < 0)
        return;
    change(VtdlSpeedLimitValue::parse(combo_->itemText(index)), true);
}

void VtdlSpeedSelector::apply_text()
{
    const VtdlSpeedLimitValue limit = VtdlSpeedLimitValue::parse(combo_->currentText());
    // A text that parses to 0, "Unlimited" included, is ignored here.
    if (limit.bytes_per_second() > 0)
        change(limit, false);
}

void VtdlSpeedSelector::text_edited()
{
    apply_->setEnabled(false);
}

void VtdlSpeedSelector::change(const VtdlSpeedLimitValue& limit, bool changed_by_user)
{
    qDebug("vtdl::downloader::change_speed_limit %lld %s B/s change_by_user=%d ...",
           static_cast<long long>(limit.bytes_per_second()), qUtf8Printable(limit.text()), changed_by_user ? 1 : 0);
    emit limitRequested(limit.bytes_per_second(), limit.text());
    current_ = limit;
    if (changed_by_user) {
        // Captured at the first user change only; later picks keep the same starting point. A call
        // with changed_by_user false does not clear an earlier user choice.
        if (!changed_by_user_)
            initial_at_user_change_ = configured_;
        changed_by_user_ = true;
        qDebug("vtdl::downloader::change_speed_limit initial_at_changed_by_user %s B/s",
               qUtf8Printable(initial_at_user_change_.text()));
    }
    rebuild();
    qDebug("vtdl::downloader::change_speed_limit done.");
}

void VtdlSpeedSelector::on_operation_entered()
{
    qDebug("vtdl::downloader::change_speed_limit_on_op_entered current_limit %s changed_by_user %d "
           "initial_limit_at_changed_by_user %s ...",
           qUtf8Printable(current_.text()), changed_by_user_ ? 1 : 0, qUtf8Printable(initial_at_user_change_.text()));
    const QString conf_init = configured_.text();
    if (changed_by_user_ && initial_at_user_change_ == configured_) {
        // A new connection starts with the configured limit: put the user's
        // choice back in force, once per connection.
        if (!sent_on_connection_)
            emit limitRequested(current_.bytes_per_second(), current_.text());
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered skipped "
               "[changed_by_user_and_init_limit_not_changed, conf_init %s].",
               qUtf8Printable(conf_init));
        return;
    }
    changed_by_user_ = false;
    initial_at_user_change_ = VtdlSpeedLimitValue();
    // Text counts as well as speed: before the first request current_ has an empty text, so it
    // differs from a configured "Unlimited" although both are 0, and the request still goes out.
    if (configured_ != current_) {
        change(configured_, false);
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered done.");
    } else {
        qDebug("vtdl::downloader::change_speed_limit_on_op_entered skipped [ident_current_and_init, conf_init %s].",
               qUtf8Printable(conf_init));
    }
}
