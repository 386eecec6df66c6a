// The table of the download's top-level items (table style).
#pragma once

#include "widgets/VtqwTableView.h"

class VtdlDownloadEntryView : public VtqwTableView {
    Q_OBJECT
public:
    explicit VtdlDownloadEntryView(QWidget* parent = nullptr);
};
