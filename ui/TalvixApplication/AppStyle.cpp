/*
 * Builds fonts at one common size and puts the font, the style and the style sheet on the whole
 * application; the style sheet goes through qApp, so the application object must exist first.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>

#include "widgetry/File.h"

namespace Talvix {

namespace {
const char kStyle[] = "CTalvixStyle";
const char kStyleSheetFolder[] = ":/Widgetry/Qss/Qss/Widgetry/";
const char kMacStyleSheet[] = "MacSpecial.qss";
} // namespace

QFont ApplicationFont(const QString &family)
{
    QFont font(family, 9);
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    return font;
}

void ApplyApplicationFont()
{
    QFont font = ApplicationFont(QStringLiteral("Arial"));
    font.setKerning(false);
    QApplication::setFont(font);
}

void ApplyApplicationStyle()
{
    // The factory gives null for a style name it does not know; setStyle takes ownership of the
    // one it gets.
    if (QStyle *style = QStyleFactory::create(QLatin1String(kStyle)))
        QApplication::setStyle(style);
    else
        qDebug().noquote() << QStringLiteral("The style [%1] does not exist.").arg(QLatin1String(kStyle));
    const QString folder = QLatin1String(kStyleSheetFolder);
    QStringList files = QDir(folder).entryList(QDir::Files);
    // Taken out before the read, since every name left in the list goes into the sheet.
    files.removeOne(QLatin1String(kMacStyleSheet));
    qApp->setStyleSheet(Widgetry::CFile::ReadAll(files, folder));
}

} // namespace Talvix
