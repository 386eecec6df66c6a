// One entry of the working directory, as the controller turns it into a
// download entry.
#pragma once

#include <QObject>
#include <QString>

class VtdlListedFile : public QObject {
    Q_OBJECT

public:
    VtdlListedFile(const QString& name, qint64 size, bool is_dir, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    qint64 size() const { return size_; }
    bool is_dir() const { return is_dir_; }

private:
    QString name_;
    qint64 size_;
    bool is_dir_;
};
