#pragma once
// The interface of skin plug-ins: the root object of a plug-in in the skin
// folder implements it and is reached through qt_metacast with the id below.
// Slot order is binding; the program calls nothing but Keys.
#include <QStringList>
#include <QtPlugin>

class ISkinPlugin
{
public:
    virtual ~ISkinPlugin() = default;       // [0]
    // The skin keys the plug-in serves.
    virtual QStringList Keys() const = 0;   // [1]
};

#define ISkinPlugin_iid "com.ISkinPlugin/1.1"
Q_DECLARE_INTERFACE(ISkinPlugin, ISkinPlugin_iid)
