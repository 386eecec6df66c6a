// Collects every Qt message while it lives, in place of the installed handler.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList messages() const;
    bool any_contains(const QString& text) const;

private:
    QtMessageHandler previous_;
};
