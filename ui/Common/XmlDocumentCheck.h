#pragma once
// Consistency check of a CXmlDocument's text and element records, for tests
// and the fuzz target.
#include <string>

class CXmlDocument;

// True when every live record lies inside the text with its offsets in order
// and on the right characters, inside its parent and after its previous
// sibling; every live record is linked exactly once; retired records are
// zero; and the positions name live elements or none. Otherwise false with
// the reason in *why.
bool CheckXmlDocument(const CXmlDocument &document, std::string *why);
