#include "widgets/VtqwTranslator.h"

#include "widgets/VtqwUtility.h"

VtqwTranslator::VtqwTranslator(QObject* parent) : QTranslator(parent)
{
}

QString VtqwTranslator::translate(const char* context, const char* source_text, const char* disambiguation,
                                  int n) const
{
    // A null answer tells Qt to ask the next translator or to show the source
    // text: it must stay null, not become an empty text.
    const QString translation = QTranslator::translate(context, source_text, disambiguation, n);
    return translation.isNull() ? translation : VtqwUtility::joinKatakanaWords(translation);
}
