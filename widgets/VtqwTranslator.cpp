#include "widgets/VtqwTranslator.h"

#include "widgets/VtqwUtility.h"

VtqwTranslator::VtqwTranslator(QObject* parent) : QTranslator(parent)
{
}

QString VtqwTranslator::translate(const char* context, const char* source_text, const char* disambiguation,
                                  int n) const
{
    // An empty answer tells Qt to ask the next translator: keep it empty.
    return VtqwUtility::joinKatakanaWords(QTranslator::translate(context, source_text, disambiguation, n));
}
