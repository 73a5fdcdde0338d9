// The generic XML store: reading and changing a tree, and writing it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "widgetry/GenericDS.h"

using namespace Widgetry;

namespace {

// An unreadable file gives a marker text, so it cannot be mistaken for an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

const QByteArray kSetup = "<?xml version=\"1.0\"?>\n<ClientConfig Version=\"2.7.0.1\">\n"
                          "  <Language><Value>0</Value></Language>\n"
                          "  <Skin><Value>BlackRedSkin</Value></Skin>\n</ClientConfig>\n";

} // namespace

TEST(GenericDSTest, ReadsAndChangesTheTreeThroughItsOperations)
{
    CGenericDS ds;
    ASSERT_TRUE(ds.LoadXMLFromMemory(kSetup.constData(), kSetup.size()));
    CGenericNode *root = ds.GetRoot();
    EXPECT_EQ(QString("ClientConfig"), root->GetName());
    // The line breaks and indents between the elements do not count as children.
    ASSERT_EQ(2, root->GetChildrenCount());
    EXPECT_EQ(nullptr, root->GetChild(2));
    EXPECT_EQ(nullptr, root->GetChild(-1));
    EXPECT_EQ(QString("Skin"), root->GetChild(1)->GetName());

    QString value = "untouched";
    // A refused read must leave the caller's text alone, which is why it starts as "untouched".
    EXPECT_FALSE(root->GetValue(value)) << "an element with children holds no value";
    EXPECT_FALSE(root->SetValue("x"));
    EXPECT_EQ(QString("untouched"), value);
    CGenericNode *skin = root->GetChildByName("Skin")->GetChildByName("Value");
    ASSERT_TRUE(skin->GetValue(value));
    EXPECT_EQ(QString("BlackRedSkin"), value);
    // The text mixes markup characters, both quotes and a carriage return. XML readers turn a
    // plain CR LF into LF, so the return comes back only if it is written as a character
    // reference.
    ASSERT_TRUE(skin->SetValue("Red & <Black> \"x\" 'y'\r\n"));
    root->SetAttribute("Version", "2.8");
    // AddChild returns the new node, so the second call nests Value inside Item51.
    root->AddChild("Item51").AddChild("Value");

    const QByteArray text = ds.ToXML();
    CGenericDS again;
    ASSERT_TRUE(again.LoadXMLFromMemory(text.constData(), text.size())) << text.constData();
    ASSERT_TRUE(again.GetRoot()->GetChildByName("Skin")->GetChildByName("Value")->GetValue(value));
    EXPECT_EQ(QString("Red & <Black> \"x\" 'y'\r\n"), value);
    EXPECT_TRUE(again.GetRoot()->GetAttribute("Version", value));
    EXPECT_EQ(QString("2.8"), value);
    ASSERT_NE(nullptr, again.GetRoot()->GetChildByName("Item51"));
    EXPECT_TRUE(again.GetRoot()->GetChildByName("Item51")->GetChildByName("Value")->GetValue(value));
    // An element without content holds an empty value and reads as true, unlike one with children.
    // The variable held "2.8" before, so the call did write to it.
    EXPECT_TRUE(value.isEmpty());
}

TEST(GenericDSTest, SavesAtomicallyWithModeSixHundredAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Setup.xml");
    CGenericDS ds;
    EXPECT_FALSE(ds.SaveXML(path)) << "nothing is held";
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(ds.LoadXMLFromMemory(kSetup.constData(), kSetup.size()));
    ASSERT_TRUE(ds.SaveXML(path));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(path).constData(), &st));
    // Masked to the permission bits: the owner may read and write, group and others get nothing.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    const QByteArray saved = ReadFile(path);
    CGenericDS reread;
    ASSERT_TRUE(reread.LoadXML(path));

    // A value XML cannot carry, and a folder that is not there: the old file stays.
    ds.GetRoot()->GetChild(0)->GetChild(0)->SetValue(QString("bell\a"));
    // XML 1.0 has no way to write the bell character, not even as a reference, so saving must fail
    // with an error text and leave the file's bytes alone.
    EXPECT_FALSE(ds.SaveXML(path));
    EXPECT_FALSE(ds.GetErrorText().isEmpty());
    EXPECT_EQ(saved, ReadFile(path));
    // A writable value again, so the next failure can come only from the missing folder.
    ds.GetRoot()->GetChild(0)->GetChild(0)->SetValue("1");
    EXPECT_FALSE(ds.SaveXML(dir.filePath("missing/Setup.xml")));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show.
    EXPECT_EQ(QStringList{"Setup.xml"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) << "no scratch file";
}

// A namespace is refused wherever it appears: on a prefixed element, as a default, or on an
// attribute.
TEST(GenericDSTest, NamespacedDocumentsAreRefused)
{
    CGenericDS ds;
    for (const QByteArray &doc : {QByteArray("<x:a xmlns:x=\"urn:x\"/>"), QByteArray("<a xmlns=\"urn:x\"/>"),
                                 QByteArray("<a xmlns:x=\"urn:x\" x:b=\"1\"/>"),
                                 // prefixes never declared: taken, they could not be saved again
                                 QByteArray("<x:a xmlns\xcd\x87=\"urn:x\"><b x:c=\"1\"/></x:a>")})
        EXPECT_FALSE(ds.LoadXMLFromMemory(doc.constData(), doc.size())) << doc.constData();
}
