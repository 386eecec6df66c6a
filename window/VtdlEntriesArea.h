// Where the download entries are shown: the table of the table style, or
// the scroll area of the list style with one entry widget per item.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>

class QVBoxLayout;
class QWidget;
class VtdlDownloadArea;
class VtdlDownloadEntry;
class VtdlDownloadEntryModel;
class VtdlDownloadEntryView;
class VtdlDownloadEntryWidget;

class VtdlEntriesArea : public QObject {
    Q_OBJECT

public:
    VtdlEntriesArea(VtdlDownloadEntryModel* model, bool table_style, bool show_remote_path, QObject* parent);

    // Both views, hidden, into the window's central layout.
    void create(QWidget* window, QVBoxLayout* layout);
    // The listing begins: the style's view is shown.
    void show_listing();
    void add(VtdlDownloadEntry* entry);
    // The listing is over.
    void finish();
    void hide_entries();

signals:
    void entryDoubleClicked(QModelIndex index);

private:
    void fit_last_table_column();

    VtdlDownloadEntryModel* model_;
    const bool table_style_;
    const bool show_remote_path_;
    VtdlDownloadArea* area_ = nullptr;
    QVBoxLayout* area_layout_ = nullptr;
    VtdlDownloadEntryView* view_ = nullptr;
    QList<VtdlDownloadEntryWidget*> widgets_;
};
