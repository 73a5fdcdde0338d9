#pragma once
// Building and reading helpers shared by the protocol's units.
#include <cstddef>
#include <string>

#include "sgw_client_protocol.h"
#include "vyr/vyr.h"

namespace sgw_proto {

inline int Number(const std::string &text)
{
    return VYR_Atoi32(text.c_str());
}

// Looks an element up after the cursor (wrap false) or anywhere under the
// cursor's parent (wrap true) and makes it the current element.
inline bool Find(SgwXmlDoc &doc, const char *name, bool wrap = false)
{
    return doc.FindSibling(name, wrap);
}

// Finds the element and steps into it.
inline bool StepInto(SgwXmlDoc &doc, const char *name, bool wrap = false)
{
    return doc.FindSibling(name, wrap) && doc.EnterElement();
}

inline bool ReadInt(SgwXmlDoc &doc, const char *name, int *out, bool wrap = false)
{
    if (!doc.FindSibling(name, wrap))
        return false;
    *out = Number(doc.ElementData());
    return true;
}

inline bool ReadString(SgwXmlDoc &doc, const char *name, std::string *out, bool wrap = false)
{
    if (!doc.FindSibling(name, wrap))
        return false;
    *out = doc.ElementData();
    return true;
}

template <size_t N>
bool ReadText(SgwXmlDoc &doc, const char *name, char (&field)[N], bool wrap = false)
{
    if (!doc.FindSibling(name, wrap))
        return false;
    SgwCopyText(field, N, doc.ElementData());
    return true;
}

template <size_t N>
bool ReadGb(SgwXmlDoc &doc, const char *name, char (&field)[N], bool wrap = false)
{
    if (!doc.FindSibling(name, wrap))
        return false;
    SgwCopyGbText(field, N, doc.ElementData());
    return true;
}

inline void Add(SgwXmlDoc &doc, const char *name, const std::string &value)
{
    doc.AppendElement(name, value.c_str());
}

inline void Add(SgwXmlDoc &doc, const char *name, int value)
{
    doc.AppendElement(name, static_cast<int32_t>(value));
}

// Appends an element and steps into it.
inline void Open(SgwXmlDoc &doc, const char *name)
{
    doc.AppendElement(name);
    doc.EnterElement();
}

// A request start: the declaration, "Message", the element holding the top
// index code (none when topName is null), "Pack" with its type, stepped
// into.
void BeginEnvelope(SgwXmlDoc &doc, const char *decl, const char *topName, const std::string &topValue,
                   const char *packType);
// The gateway envelope up to and including "Command".
void GatewayEnvelope(SgwXmlDoc &doc, const char *decl, const char *topName, const std::string &topValue,
                     const char *version, const char *sequence, const char *command);
// The media envelope up to and including "Command".
void MediaEnvelope(SgwXmlDoc &doc, const char *topName, const std::string &topValue, const char *command);

} // namespace sgw_proto
