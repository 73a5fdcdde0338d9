#pragma once
// What the toolkit is given at start-up: the text codec of the locale and
// the locale of the chosen language.
#include <QLocale>

class QTextCodec;

namespace Widgetry {

// Kept for the toolkit's own 8-bit texts. ConvertFromUnicode stays UTF-8
// whatever codec is given: digests of converted texts must not change with
// the locale.
void InitGuiTextCodec(QTextCodec *pCodec);
QTextCodec *GetGuiTextCodec();

void InitGuiLocale(const QLocale &locale);
QLocale GetGuiLocale();

} // namespace Widgetry
