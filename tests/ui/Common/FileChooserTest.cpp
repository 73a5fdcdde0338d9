// The windows' file chooser against what Qt's static dialogs gave the
// callers: the kind of choice, the options, the proposed name, the path
// back, nothing on cancel; and its size on a 1024x768 screen.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "FileChooser.h"
#include "ScreenGeometry.h"

using Talvix::ChooseFilePath;
using Talvix::FileChoice;

namespace {

// Opens the chooser for five table cases, answers it from inside its own modal loop, and compares
// the returned path with the one picked. SetUp makes a folder with a config.zip and a clips
// directory to pick from, and reports a 1024x768 screen. Choose() queues a timer callback before
// it calls ChooseFilePath, because that call holds the test until the dialog closes. The lambda
// from the test then inspects the open dialog and either accepts a path or rejects.
class FileChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The dialog keeps its state in the user's settings: ours, empty.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QFile existing(m_folder.filePath(QStringLiteral("config.zip")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("clips")));
        Talvix::SetScreenGeometriesForTest({QRect(0, 0, 1024, 768)});
    }
    void TearDown() override { Talvix::SetScreenGeometriesForTest({}); }

    // Runs the choice and answers its dialog with answer once it shows.
    QString Choose(FileChoice kind, const QString &start, QFileDialog::Options options,
                   const std::function<void(QFileDialog &)> &answer)
    {
        bool seen = false;
        // A named std::function, so that the lambda can hand itself to the next timer; it looks
        // again after 10 ms until the active modal widget is a QFileDialog.
        std::function<void()> look = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                QTimer::singleShot(10, look);
                return;
            }
            seen = true;
            answer(*dialog);
        };
        // Queued before the blocking call below, so that it fires once the dialog's own event loop
        // runs.
        QTimer::singleShot(0, look);
        const QString chosen =
            ChooseFilePath(nullptr, kind, QStringLiteral("Choose"), start, QStringLiteral("Config Files(*.zip)"), options);
        // Without this check a chooser that returned at once with an empty path would pass the
        // cancel case.
        EXPECT_TRUE(seen);
        return chosen;
    }

    QTemporaryDir m_folder, m_settings;
};

TEST_F(FileChooserTest, EachKindAsTheStaticDialogsGaveIt)
{
    const QString folder = m_folder.path(), clips = m_folder.filePath(QStringLiteral("clips"));
    const QString existing = m_folder.filePath(QStringLiteral("config.zip"));
    const QString fresh = m_folder.filePath(QStringLiteral("export.zip"));
    const struct
    {
        const char *what;
        FileChoice kind;
        QString start;
        QFileDialog::Options options;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        QString proposed; // the name field as it opens
        QString pick;     // what the answer selects; empty: cancel
    } cases[] = {
        {"open", FileChoice::Open, folder, {}, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, QString(), existing},
        {"save", FileChoice::Save, fresh, {}, QFileDialog::AnyFile, QFileDialog::AcceptSave, "export.zip", fresh},
        {"save over", FileChoice::Save, existing, QFileDialog::DontConfirmOverwrite, QFileDialog::AnyFile,
         QFileDialog::AcceptSave, "config.zip", existing},
        {"folder", FileChoice::Folder, folder, QFileDialog::ShowDirsOnly | QFileDialog::DontConfirmOverwrite,
         QFileDialog::Directory, QFileDialog::AcceptOpen, QString(), clips},
        {"cancel", FileChoice::Open, folder, {}, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString chosen = Choose(c.kind, c.start, c.options, [&](QFileDialog &dialog) {
            EXPECT_EQ(c.mode, dialog.fileMode());
            EXPECT_EQ(c.accept, dialog.acceptMode());
            // Masked with the options asked for, so that further ones set by the chooser do not
            // matter; where a case asks for none, both sides are empty.
            EXPECT_EQ(c.options, dialog.options() & c.options) << "options lost";
            if (!c.proposed.isEmpty()) {
                auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(nullptr, name);
                EXPECT_EQ(c.proposed, name->text());
            }
            // Within the screen, and large enough for its columns.
            EXPECT_LE(dialog.width(), 1024 - 40);
            // On the 1024x768 screen the limits come to 984 by 728, while the width must still
            // reach 800.
            EXPECT_LE(dialog.height(), 768 - 40);
            EXPECT_GE(dialog.width(), 800);
            if (c.pick.isEmpty()) {
                dialog.reject();
                return;
            }
            dialog.selectFile(c.pick);
            // accept() is protected in QFileDialog, so the slot is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        // For the cancel case pick is a null QString, which compares equal to an empty one, so it
        // needs no branch of its own.
        EXPECT_EQ(c.pick, chosen);
    }
}

} // namespace
