#include "FileChooser.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include "ScreenGeometry.h"

namespace Talvix {

void FitFileDialog(QFileDialog &dialog)
{
    // The style sheets' fonts, not the default one Qt sized the columns by.
    dialog.ensurePolished();
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        details->ensurePolished();
        QHeaderView *header = details->header();
        header->ensurePolished();
        const QFontMetrics cells(details->font()), titles(header->font());
        const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 12;
        // The widest date the model writes: two-digit day, month, hour.
        const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)),
                                                        QLocale::ShortFormat);
        for (int column = 1; column < header->count(); ++column) {
            int width = titles.horizontalAdvance(
                            details->model()->headerData(column, Qt::Horizontal).toString()) +
                        padding;
            if (column == 3)
                width = qMax(width, cells.horizontalAdvance(date) + padding);
            if (header->sectionSize(column) < width)
                header->resizeSection(column, width);
        }
    }
    QWidget *parent = dialog.parentWidget();
    const QRect screen = GetAvailableScreenGeometry(parent != nullptr ? GetScreenNumber(parent->window()) : 0);
    QSize size(860, 560);
    if (screen.isValid())
        size = size.boundedTo(screen.size() - QSize(40, 40));
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

QString ChooseFilePath(QWidget *pParent, FileChoice kind, const QString &strCaption, const QString &strStart,
                       const QString &strFilter, QFileDialog::Options options)
{
    QFileDialog dialog(pParent, strCaption, strStart, strFilter);
    dialog.setOptions(options);
    dialog.setAcceptMode(kind == FileChoice::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == FileChoice::Folder ? QFileDialog::Directory
                       : kind == FileChoice::Open ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace Talvix
