/*
 * Keeps two process-wide settings, a codec pointer held atomically and a locale guarded by a
 * mutex, so setters and getters can be called from different threads.
 */
#include "widgetry/GuiInit.h"

#include <atomic>
#include <mutex>

namespace Widgetry {

namespace {
std::atomic<QTextCodec *> g_codec{nullptr};
std::mutex g_localeMutex;
QLocale *g_locale = nullptr; // null until given
} // namespace

void InitGuiTextCodec(QTextCodec *pCodec)
{
    g_codec.store(pCodec);
}

QTextCodec *GetGuiTextCodec()
{
    return g_codec.load();
}

void InitGuiLocale(const QLocale &locale)
{
    std::lock_guard<std::mutex> lock(g_localeMutex);
    if (g_locale == nullptr)
        g_locale = new QLocale(locale);
    else
        *g_locale = locale;
}

QLocale GetGuiLocale()
{
    std::lock_guard<std::mutex> lock(g_localeMutex);
    // Before any locale is given, this is Qt's default locale.
    return g_locale != nullptr ? *g_locale : QLocale();
}

} // namespace Widgetry
