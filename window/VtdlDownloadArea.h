// The scroll area of the list style: one entry widget per download item.
#pragma once

#include <QScrollArea>

class VtdlDownloadArea : public QScrollArea {
    Q_OBJECT

public:
    explicit VtdlDownloadArea(QWidget* parent = nullptr);
};
