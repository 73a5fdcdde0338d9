#include "FileChooser.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include "ScreenGeometry.h"

namespace Talvix {

namespace {
// The detail view's columns: name, size, type, date modified.
constexpr int kDateColumn = 3;
// Beside a column's text: the header's margins and the item's.
constexpr int kColumnSlack = 12;
// The dialog at most this large, and never closer to the screen's edges.
constexpr QSize kLargest(860, 560);
constexpr int kScreenMargin = 40;
} // namespace

void FitFileDialog(QFileDialog &dialog)
{
    // The style sheets' fonts, not the default one Qt sized the columns by.
    dialog.ensurePolished();
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        details->ensurePolished();
        QHeaderView *header = details->header();
        header->ensurePolished();
        const QFontMetrics cells(details->font()), titles(header->font());
        const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + kColumnSlack;
        // The widest date the model writes: two-digit day, month, hour.
        const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)),
                                                        QLocale::ShortFormat);
        for (int column = 1; column < header->count(); ++column) {
            int width = titles.horizontalAdvance(
                            details->model()->headerData(column, Qt::Horizontal).toString()) +
                        padding;
            if (column == kDateColumn)
                width = qMax(width, cells.horizontalAdvance(date) + padding);
            if (header->sectionSize(column) < width)
                header->resizeSection(column, width);
        }
    }
    QWidget *parent = dialog.parentWidget();
    const QRect screen = GetAvailableScreenGeometry(parent != nullptr ? GetScreenNumber(parent->window()) : 0);
    QSize size = kLargest;
    if (screen.isValid())
        size = size.boundedTo(screen.size() - QSize(kScreenMargin, kScreenMargin));
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

QString ChooseFilePath(QWidget *pParent, FileChoice kind, const QString &strCaption, const QString &strStart,
                       const QString &strFilter, QFileDialog::Options options)
{
    QFileDialog dialog(pParent, strCaption, strStart, strFilter);
    // The mode first: setting it clears "directories only", which the
    // options then give back.
    dialog.setFileMode(kind == FileChoice::Folder ? QFileDialog::Directory
                       : kind == FileChoice::Open ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    dialog.setOptions(options);
    dialog.setAcceptMode(kind == FileChoice::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setSupportedSchemes({QStringLiteral("file")}); // local paths only, as the callers expect
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace Talvix
