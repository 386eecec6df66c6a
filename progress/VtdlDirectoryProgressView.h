// The per-file table of the directory progress dialog.
#pragma once

#include "widgets/VtqwTableView.h"

class VtdlDirectoryProgressView : public VtqwTableView {
    Q_OBJECT
public:
    explicit VtdlDirectoryProgressView(QWidget* parent = nullptr);
};
