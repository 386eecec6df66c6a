/*
 * Builds a scroll area and a table for the download items and shows the one table_style_ picks.
 * create() has to run first, since both views are null until then. In table style the rows come
 * from the model and add() merely refits the columns; in list style add() makes a widget per entry
 * and puts it in the scroll area's layout, which finish() closes with a stretch.
 */
#include "window/VtdlEntriesArea.h"

#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryDelegate.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryView.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "widgets/VtqwUtility.h"
#include "widgets/VtqwWidget.h"
#include "window/VtdlDownloadArea.h"
#include "window/VtdlDownloader.h"

#include <QHeaderView>
#include <QVBoxLayout>

VtdlEntriesArea::VtdlEntriesArea(VtdlDownloadEntryModel* model, bool table_style, bool show_remote_path,
                                 QObject* parent)
    : QObject(parent), model_(model), table_style_(table_style), show_remote_path_(show_remote_path)
{
}

void VtdlEntriesArea::create(QWidget* window, QVBoxLayout* layout)
{
    area_ = new VtdlDownloadArea(window);
    area_->setObjectName(QStringLiteral("downloadArea"));
    area_->setWidgetResizable(true);
    area_->setAccessibleName(VtdlDownloader::tr("Download items"));
    auto* inner = new VtqwWidget(area_);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    area_layout_ = new QVBoxLayout(inner);
    area_layout_->setSpacing(0);
    area_layout_->setContentsMargins(0, 0, 0, 0);
    // The area owns inner from here on; add() reaches it again through area_->widget().
    area_->setWidget(inner);
    layout->addWidget(area_);

    view_ = new VtdlDownloadEntryView(window);
    view_->setObjectName(QStringLiteral("entryView"));
    view_->setContentsMargins(0, 0, 0, 0);
    view_->setShowGrid(false);
    view_->setSortingEnabled(false);
    view_->verticalHeader()->setVisible(false);
    // The view does not take ownership of a delegate, so it is made the delegate's parent and
    // deletes it.
    view_->setItemDelegate(new VtdlDownloadEntryDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setAccessibleName(VtdlDownloader::tr("Download items"));
    view_->setVisible(false);
    connect(view_, &QAbstractItemView::doubleClicked, this, &VtdlEntriesArea::entryDoubleClicked);
    layout->addWidget(view_);
}

void VtdlEntriesArea::show_listing()
{
    if (!table_style_) {
        area_->setVisible(true);
        return;
    }
    model_->setUpdatesEnabled(true);
    // The model comes first: without it the header has no sections, and the widths set below would
    // be lost.
    view_->setModel(model_);
    const int name_units = show_remote_path_ ? 44 : 28;
    view_->setColumnWidth(VtdlDownloadEntryModel::NameColumn, VtqwUtility::fontRelativeLength(name_units, view_));
    // Wider than the default when the texts of the language need it.
    view_->setColumnWidth(VtdlDownloadEntryModel::ProgressColumn,
                          VtqwUtility::columnWidthForTexts(view_, VtdlDownloadEntry::statusTexts(),
                                                           VtqwUtility::fontRelativeLength(16, view_)));
    view_->setColumnWidth(VtdlDownloadEntryModel::SizeColumn,
                          VtqwUtility::columnWidthForTexts(view_, {VtdlDownloadEntryModel::widestSizeText()},
                                                           VtqwUtility::fontRelativeLength(16, view_)));
    // Reads the three widths just set, so it has to stay after them.
    fit_last_table_column();
    view_->setVisible(true);
    area_->setVisible(false);
}

void VtdlEntriesArea::add(VtdlDownloadEntry* entry)
{
    if (table_style_) {
        fit_last_table_column();
        return;
    }
    auto* widget = new VtdlDownloadEntryWidget(entry, area_->widget());
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widgets_.append(widget);
    area_layout_->addWidget(widget);
}

void VtdlEntriesArea::finish()
{
    // The entry widgets keep a fixed height, so the stretch takes the spare room below them; a
    // widget added after this would land under it.
    area_layout_->addStretch();
}

void VtdlEntriesArea::hide_entries()
{
    // In table style the list is empty, so the table is left as it is.
    for (VtdlDownloadEntryWidget* widget : std::as_const(widgets_))
        widget->setVisible(false);
}

void VtdlEntriesArea::fit_last_table_column()
{
    const int others = view_->columnWidth(VtdlDownloadEntryModel::NameColumn) +
                       view_->columnWidth(VtdlDownloadEntryModel::ProgressColumn) +
                       view_->columnWidth(VtdlDownloadEntryModel::SizeColumn);
    // With a viewport of 800 and 600 taken by the others, the last column gets 198; with 900 taken
    // the difference is negative and qMax makes it 0.
    view_->setColumnWidth(VtdlDownloadEntryModel::CurrentFileColumn, qMax(0, view_->viewport()->width() - 2 - others));
}
