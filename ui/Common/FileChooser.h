#pragma once
// The file and folder choices of the windows: Qt's file dialog, sized to the
// screen it opens on, with its columns wide enough for what they show.
#include <QFileDialog>
#include <QString>

class QWidget;

namespace Talvix {

enum class FileChoice { Open, Save, Folder };

// As QFileDialog::getOpenFileName, getSaveFileName and getExistingDirectory:
// the chosen path, empty when cancelled. strStart is the folder to open in,
// or a file in it to propose.
QString ChooseFilePath(QWidget *pParent, FileChoice kind, const QString &strCaption, const QString &strStart,
                       const QString &strFilter = QString(), QFileDialog::Options options = {});

// What ChooseFilePath does to its dialog before showing it: a size that shows
// every column of the detail view (within the screen's available area), and
// columns at least as wide as their titles and the longest date.
void FitFileDialog(QFileDialog &dialog);

} // namespace Talvix
