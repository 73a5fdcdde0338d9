// A Qt plug-in of another interface: the layout manager passes it by.
#include <QObject>
#include <QtPlugin>

class CNoQualifierLayout : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.NotALayout/1.0")
};

#include "NoQualifierLayout.moc"
