#pragma once
// Consistency check of an SgwXmlDoc's text and element table, for tests and
// the fuzz target.
#include <string>

class SgwXmlDoc;

// True when every linked record lies inside the text and inside its parent,
// starts at a "<", follows its previous sibling, and every link agrees with
// its counterpart; otherwise false with the reason in *why.
bool CheckXmlDocConsistency(const SgwXmlDoc &doc, std::string *why);
