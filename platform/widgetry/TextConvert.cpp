#include "TextConvert.h"

#include <QByteArray>

namespace Widgetry {

std::string ConvertFromUnicode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace Widgetry
