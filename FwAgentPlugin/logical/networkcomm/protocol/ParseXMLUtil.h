#pragma once
// Text helpers under the protocol's XML reading and writing: values to and
// from text, conversions between the ANSI code set and UTF-8, XML escaping,
// and getters over libxml2 element nodes. The plug-in keeps its texts in the
// ANSI code set and converts only at the document boundary.
#include <string>

#include <libxml/tree.h>

namespace fwagent {

// The ANSI code set: the locale's codeset, or UTF-8 when the locale offers
// only ASCII, unless a code set was set here. False (nothing changed) for a
// code set iconv does not know; an empty name returns to the locale's.
bool SetAnsiCodeSet(const std::string &codeSet);
std::string GetAnsiCodeSet();

// The value as a stream writes it: decimal, with a minus sign when negative;
// a character string as it is (null gives an empty text).
std::string ValueToText(int value);
std::string ValueToText(unsigned short value);
std::string ValueToText(const char *value);
// The int a stream reads: leading blanks skipped, an optional sign, digits
// up to the first other character; 0 when the text starts with no number.
int TextToValue(const std::string &text);

// The zero-terminated ANSI text in UTF-8, followed by one zero byte that the
// length counts. A character the code set cannot carry, or a byte sequence
// that is not valid in it, becomes "?" and the conversion goes on. Empty
// for a null text or when the conversion cannot be set up.
std::string AnsiToUtf8(const char *text);
// The zero-terminated UTF-8 text in the ANSI code set, without terminator;
// "?" for what cannot be converted, as above.
std::string Utf8ToAnsi(const char *text);

// "&", the double quote, "'", "<" and ">" replaced by their predefined
// entities, ampersands first so inserted entities are not escaped again.
std::string EscapeXml(const std::string &text);

// From the node the cursor points to, following the next-sibling links, the
// first element named name (exact bytes): the cursor moves there and the
// answer is true. Otherwise false and the cursor stays.
bool FindElement(xmlNodePtr &cursor, const char *name);
// The element's content (all text below it) as stored: UTF-8.
std::string GetNodeText(xmlNodePtr node);
int GetNodeInt(xmlNodePtr node);
// True when the content is exactly "true" or "1".
bool GetNodeBool(xmlNodePtr node);

} // namespace fwagent
