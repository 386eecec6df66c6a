// A translator whose texts keep katakana words whole when Qt wraps them:
// every translation comes back with word joiners inside its katakana runs.
#pragma once

#include <QTranslator>

class VtqwTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit VtqwTranslator(QObject* parent = nullptr);

    QString translate(const char* context, const char* source_text, const char* disambiguation = nullptr,
                      int n = -1) const override;
};
