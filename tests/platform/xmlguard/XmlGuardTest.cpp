/*
 * Reads small in-memory documents through XmlGuard::ReadMemory and checks the returned tree, the
 * diagnostics and libxml2's error state. Two tests share a text with an unconvertible byte: one
 * looks at what is recorded and printed, the other at the handlers in force before and after. The
 * third sets a document with a DTD against a plain one. No fixture exists, so a test that changes
 * a global handler or writes a file undoes it itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <libxml/globals.h>
#include <libxml/parser.h>

#include "xmlguard/XmlGuard.h"

namespace fs = std::filesystem;

namespace {

struct DocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// xmlNodeGetContent hands over an allocated string, so it is copied before xmlFree; null becomes
// an empty string.
std::string Text(xmlDoc *doc)
{
    xmlChar *text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    const std::string out = text ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return out;
}

// A byte the declared encoding cannot convert: libxml2's encoding layer
// reports it, with the bytes around it, through its global handlers.
const std::string kBadByte = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
                             "<a>0123\x81\x20" "4567</a>\n";

// Stays 0 as long as no parser message reaches the handler the test installed.
int g_ownGeneric = 0;
void OwnGeneric(void *, const char *, ...) { ++g_ownGeneric; }

} // namespace

TEST(XmlGuard, RecordsEncodingFaultsAndPrintsNothing)
{
    XmlGuard::Diagnostics diagnostics;
    testing::internal::CaptureStderr();
    DocPtr doc(XmlGuard::ReadMemory(kBadByte.data(), kBadByte.size(), "a.xml", 0, &diagnostics));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, doc);
    EXPECT_EQ("", err);
    EXPECT_GT(diagnostics.count, 0);
    EXPECT_NE(0, diagnostics.firstCode);
    EXPECT_EQ(nullptr, xmlGetLastError()); // it quoted the bytes too
}

TEST(XmlGuard, GivesTheThreadItsOwnHandlersBack)
{
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, OwnGeneric);
    const xmlStructuredErrorFunc structured = xmlStructuredError;
    DocPtr doc(XmlGuard::ReadMemory(kBadByte.data(), kBadByte.size(), nullptr, 0));
    EXPECT_EQ(nullptr, doc);
    EXPECT_EQ(0, g_ownGeneric);
    EXPECT_EQ(reinterpret_cast<void *>(OwnGeneric), reinterpret_cast<void *>(xmlGenericError));
    EXPECT_EQ(reinterpret_cast<void *>(structured), reinterpret_cast<void *>(xmlStructuredError));
    // Null brings libxml2's default handler back; otherwise later tests on this thread would keep
    // OwnGeneric.
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST(XmlGuard, RefusesADocumentWithADtdAndNeverLoadsWhatItNames)
{
    const fs::path dir = fs::temp_directory_path() / ("xmlguard-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // parse.
    std::ofstream(dir / "outside.txt") << "outside-file-text";
    const std::string text = "<!DOCTYPE a [<!ENTITY in \"inner-text\"><!ENTITY out SYSTEM \"" +
                             (dir / "outside.txt").string() + "\">]><a>&in;&out;</a>";
    // Even a caller that asks for substitution and DTD loading gets nothing.
    XmlGuard::Diagnostics diagnostics;
    DocPtr doc(XmlGuard::ReadMemory(text.data(), text.size(), nullptr,
                                    XML_PARSE_NOENT | XML_PARSE_DTDLOAD, &diagnostics));
    // Removed ahead of the assertions, since a failed ASSERT would skip the clean-up.
    fs::remove_all(dir);
    EXPECT_EQ(nullptr, doc);
    EXPECT_TRUE(diagnostics.refusedDtd);

    const std::string plain = "<a>text</a>";
    // Takes the same diagnostics object again: the flag set by the refusal must not survive into
    // this read.
    DocPtr ok(XmlGuard::ReadMemory(plain.data(), plain.size(), nullptr, 0, &diagnostics));
    ASSERT_NE(nullptr, ok);
    EXPECT_FALSE(diagnostics.refusedDtd);
    EXPECT_EQ("text", Text(ok.get()));
}
