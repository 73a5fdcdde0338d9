/*
 * Finds out whether a TCP port is taken by trying to listen on it, and asks an external script for
 * the holder's name just when that fails. The wait indicator ties a widget to the application's
 * override cursor.
 */
#include "StartUpObject.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include "widgetry/TargetPath.h"

namespace {
bool g_bGuideTipEnabled = false;
}

void CWaitIndicator::Show()
{
    if (m_pWidget.isNull())
        return;
    m_pWidget->show();
    // Override cursors stack up, so each Show needs one Hide to give the old cursor back.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void CWaitIndicator::Hide()
{
    if (m_pWidget.isNull())
        return;
    m_pWidget->hide();
    QGuiApplication::restoreOverrideCursor();
}

bool CStartUpObject::IsPortOccupied(int nPort, QString &strHolder)
{
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, static_cast<quint16>(nPort))) {
            probe.close();
            return false;
        }
    }
    // Run directly with the port as its one argument: no shell reads it.
    QProcess script;
    script.start(Widgetry::GetTargetPathFile(QLatin1String(kCheckPortScript)), {QString::number(nPort)},
                 QIODevice::ReadWrite);
    if (script.waitForStarted(kScriptWaitMs) && !script.waitForFinished(kScriptWaitMs)) {
        script.kill();
        script.waitForFinished(kScriptWaitMs);
    }
    strHolder = QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
    // No name also results when the script could not start.
    if (strHolder.isEmpty())
        return false;
    strHolder.remove(QLatin1Char('"'));
    return true;
}

bool CStartUpObject::IsGuideTipEnabled()
{
    return g_bGuideTipEnabled;
}

void CStartUpObject::SetGuideTipEnabledForTest(bool bEnabled)
{
    g_bGuideTipEnabled = bEnabled;
}
