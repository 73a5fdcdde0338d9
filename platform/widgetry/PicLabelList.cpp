/*
 * Holds the pictures in one list whose order is the display order; lookups by serial go through
 * IndexOf, a linear search that gives -1 for a serial not in the list. Adding, removing, resizing
 * and paging end in Relayout, which corrects the page number and shows or hides the labels. Mouse
 * presses arrive through the event filter on each label and keys through ClickPic, and both select
 * with SetPicSelected. The selection is kept in the entry and only drawn by the label, so
 * ShowSelected must follow a change of it.
 */
#include "widgetry/PicLabelList.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "widgetry/KeyRules.h"
#include "widgetry/PicDataModel.h"

namespace Widgetry {

namespace {
// Pixels between neighbouring labels, and also before the first column and row.
const int kGap = 8;
const char kSerialProperty[] = "PicLabelSerial";
} // namespace

CPicLabelList::CPicLabelList(unsigned int nLabelWidth, unsigned int nLabelHeight, QWidget *pParent)
    : QWidget(pParent), m_nLabelWidth(int(qMax(1u, nLabelWidth))), m_nLabelHeight(int(qMax(1u, nLabelHeight)))
{
    TakeFocusAsAButton(this);
}

CPicLabelList::~CPicLabelList() = default;

void CPicLabelList::SetModel(CPicDataModel *pModel)
{
    // The model is neither owned nor watched: set null or another model here before deleting it,
    // as DelPics and GetSelectedPics use the pointer.
    m_pModel = pModel;
}

QList<unsigned int> CPicLabelList::AddPics(const QStringList &paths)
{
    m_lastAdded.clear();
    for (const QString &path : paths) {
        Pic pic{m_nNextSerial++, path, new QLabel(this), false};
        // The counter restarts at 1 on reaching kNoSerial, which therefore never names a picture.
        if (m_nNextSerial == kNoSerial)
            m_nNextSerial = 1;
        pic.pLabel->setFixedSize(m_nLabelWidth, m_nLabelHeight);
        pic.pLabel->setAlignment(Qt::AlignCenter);
        pic.pLabel->setProperty(kSerialProperty, pic.nSerial);
        QImageReader reader(path);
        // The 4 pixels leave room for the 2 pixel selection border on each side. A 1600 x 1200
        // picture in a 104 x 84 label is fitted into 100 x 80 and read as 100 x 75.
        reader.setScaledSize(reader.size().scaled(m_nLabelWidth - 4, m_nLabelHeight - 4, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (image.isNull())
            pic.pLabel->setText(QFileInfo(path).fileName());
        else
            pic.pLabel->setPixmap(QPixmap::fromImage(image));
        pic.pLabel->installEventFilter(this);
        ShowSelected(pic);
        m_pics.append(pic);
        m_lastAdded.append(pic.nSerial);
    }
    if (m_nCurrentPage == 0 && !m_pics.isEmpty())
        m_nCurrentPage = 1;
    Relayout(true);
    return m_lastAdded;
}

void CPicLabelList::SetLabelTips(const QStringList &tips)
{
    // Surplus tips or labels are ignored, and a label deleted since AddPics is skipped without
    // shifting the tips of the others.
    for (int i = 0; i < m_lastAdded.size() && i < tips.size(); ++i) {
        const int index = IndexOf(m_lastAdded.at(i));
        if (index >= 0)
            m_pics[index].pLabel->setToolTip(tips.at(i));
    }
}

void CPicLabelList::DelPics(const QList<unsigned int> &serials)
{
    bool removed = false;
    for (unsigned int serial : serials) {
        const int index = IndexOf(serial);
        if (index < 0)
            continue;
        // The label goes before its entry, which holds the pointer to it. Deleting it also takes
        // it out of this widget's children.
        delete m_pics.at(index).pLabel;
        m_pics.removeAt(index);
        if (m_pModel)
            m_pModel->RemoveItem(serial);
        removed = true;
    }
    if (!removed)
        return;
    if (m_pics.isEmpty())
        m_nCurrentPage = 0;
    Relayout(true);
}

QList<unsigned int> CPicLabelList::GetSelectedPics(CPicDataModel *pSelectionModel) const
{
    QList<unsigned int> serials;
    // Cleared before the items are read, so this must not be the list's own model. Without an own
    // model it stays empty, though the serials are still returned.
    if (pSelectionModel)
        pSelectionModel->Clear();
    for (const Pic &pic : m_pics) {
        if (!pic.bSelected)
            continue;
        serials.append(pic.nSerial);
        if (pSelectionModel && m_pModel)
            pSelectionModel->AddItem(pic.nSerial, m_pModel->GetItem(pic.nSerial));
    }
    return serials;
}

void CPicLabelList::SetPicSelected(unsigned int nSerial, bool bSelected)
{
    const int index = IndexOf(nSerial);
    if (index < 0)
        return;
    m_pics[index].bSelected = bSelected;
    ShowSelected(m_pics.at(index));
}

void CPicLabelList::SetNoSelectedPic()
{
    for (Pic &pic : m_pics) {
        pic.bSelected = false;
        ShowSelected(pic);
    }
}

unsigned int CPicLabelList::GetFirstPicLsh() const
{
    return m_pics.isEmpty() ? kNoSerial : m_pics.first().nSerial;
}

unsigned int CPicLabelList::GetNextPicLsh(unsigned int nSerial) const
{
    const int index = IndexOf(nSerial);
    return index >= 0 && index + 1 < m_pics.size() ? m_pics.at(index + 1).nSerial : kNoSerial;
}

QList<unsigned int> CPicLabelList::GetAllPicLsh() const
{
    QList<unsigned int> serials;
    for (const Pic &pic : m_pics)
        serials.append(pic.nSerial);
    return serials;
}

bool CPicLabelList::IsPicSelected(unsigned int nSerial) const
{
    const int index = IndexOf(nSerial);
    return index >= 0 && m_pics.at(index).bSelected;
}

QString CPicLabelList::GetPicPath(unsigned int nSerial) const
{
    const int index = IndexOf(nSerial);
    return index >= 0 ? m_pics.at(index).strPath : QString();
}

QString CPicLabelList::GetPicTip(unsigned int nSerial) const
{
    const int index = IndexOf(nSerial);
    return index >= 0 ? m_pics.at(index).pLabel->toolTip() : QString();
}

QLabel *CPicLabelList::GetPicLabel(unsigned int nSerial) const
{
    const int index = IndexOf(nSerial);
    return index >= 0 ? m_pics.at(index).pLabel : nullptr;
}

int CPicLabelList::GetPicsPerPage() const
{
    // One gap is taken off for the edge, then each label needs its width plus a gap: 400 pixels
    // with 100 pixel labels give 392 / 108 = 3 columns. At least one column and row are assumed,
    // so callers can divide by the result.
    const int columns = qMax(1, (width() - kGap) / (m_nLabelWidth + kGap));
    const int rows = qMax(1, (height() - kGap) / (m_nLabelHeight + kGap));
    return columns * rows;
}

unsigned int CPicLabelList::GetPageCount() const
{
    const int perPage = GetPicsPerPage();
    // Rounds up: 19 pictures at 9 per page give 27 / 9 = 3 pages, and no pictures give 0.
    return unsigned((m_pics.size() + perPage - 1) / perPage);
}

void CPicLabelList::OnShowPage(unsigned int nPage)
{
    if (nPage < 1 || nPage > GetPageCount() || nPage == m_nCurrentPage)
        return;
    m_nCurrentPage = nPage;
    // Passing false keeps a page change requested from outside from being signalled back.
    Relayout(false);
}

bool CPicLabelList::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    const QVariant serial = pWatched->property(kSerialProperty);
    const bool press = pEvent->type() == QEvent::MouseButtonPress;
    // Qt sends a press before the double click, so the picture is already selected when
    // SignalLabelDbClicked goes out.
    if (serial.isValid() && (press || pEvent->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(pEvent);
        if (press && mouse->button() == Qt::LeftButton) {
            m_nClickedLast = serial.toUInt();
            emit SignalLabelClicked();
            SetPicSelected(serial.toUInt(), true);
            return true;
        }
        if (!press && mouse->button() == Qt::LeftButton) {
            emit SignalLabelDbClicked(serial.toUInt());
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CPicLabelList::keyPressEvent(QKeyEvent *pEvent)
{
    // Control and the keypad flag are let through; with another modifier, such as Shift, the key
    // goes to the base class.
    if (m_pics.isEmpty() || (pEvent->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier))) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    const int columns = qMax(1, (width() - kGap) / (m_nLabelWidth + kGap));
    // This is -1 when no picture was clicked yet or the one clicked last has been deleted; the
    // keys then start from the first picture of the current page.
    const int last = IndexOf(m_nClickedLast);
    const int shown = m_nCurrentPage == 0 ? 0 : int(m_nCurrentPage - 1) * GetPicsPerPage();
    int step = 0;
    // Steps count list positions. With 3 columns and 19 pictures, Down from index 17 gives 20,
    // which is cut to the last index, 18.
    switch (pEvent->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -columns;
        break;
    case Qt::Key_Down:
        step = columns;
        break;
    case Qt::Key_Space:
        if (!pEvent->isAutoRepeat())
            ClickPic(last >= 0 ? last : shown);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Key repeats are swallowed, so holding the key reports one double click.
        if (!pEvent->isAutoRepeat() && last >= 0)
            emit SignalLabelDbClicked(m_nClickedLast);
        return;
    default:
        QWidget::keyPressEvent(pEvent);
        return;
    }
    // From the first picture shown while none was clicked.
    ClickPic(last >= 0 ? qBound(0, last + step, m_pics.size() - 1) : shown);
}

void CPicLabelList::ClickPic(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_pics.size())
        return;
    const int perPage = GetPicsPerPage();
    const unsigned int page = unsigned(nIndex / perPage + 1);
    // The page changes before the click is signalled, so receivers find the picture already
    // showing.
    if (page != m_nCurrentPage) {
        m_nCurrentPage = page;
        Relayout(true);
    }
    // Read before the signal, because a receiver may change the list and make nIndex stale;
    // SetPicSelected then looks the serial up afresh and ignores a missing one.
    const unsigned int serial = m_pics.at(nIndex).nSerial;
    m_nClickedLast = serial;
    emit SignalLabelClicked();
    SetPicSelected(serial, true);
}

void CPicLabelList::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The number per page may change with the size while the page number is kept if it still
    // exists, so other pictures may come into view.
    Relayout(true);
}

int CPicLabelList::IndexOf(unsigned int nSerial) const
{
    for (int i = 0; i < m_pics.size(); ++i)
        if (m_pics.at(i).nSerial == nSerial)
            return i;
    return -1;
}

void CPicLabelList::ShowSelected(const Pic &pic)
{
    pic.pLabel->setStyleSheet(pic.bSelected ? QStringLiteral("QLabel{border:2px solid rgb(255, 170, 0);}")
                                            : QStringLiteral("QLabel{border:1px solid rgb(200, 200, 200);}"));
}

void CPicLabelList::Relayout(bool bTell)
{
    const unsigned int pages = GetPageCount();
    // Deleting one of 19 pictures on page 3, at 9 per page, leaves 2 pages and moves to page 2.
    // Page 0 remains only while the list is empty.
    if (m_nCurrentPage > pages)
        m_nCurrentPage = pages;
    if (m_nCurrentPage == 0 && pages > 0)
        m_nCurrentPage = 1;
    const int perPage = GetPicsPerPage();
    const int columns = qMax(1, (width() - kGap) / (m_nLabelWidth + kGap));
    const int first = m_nCurrentPage == 0 ? 0 : int(m_nCurrentPage - 1) * perPage;
    for (int i = 0; i < m_pics.size(); ++i) {
        QLabel *label = m_pics.at(i).pLabel;
        // Position within the page, negative for earlier pages. On page 2 at 9 per page, index 13
        // has place 4, which with 3 columns is column 1, row 1, counted from 0.
        const int place = i - first;
        if (place < 0 || place >= perPage) {
            label->hide();
            continue;
        }
        label->move(kGap + (place % columns) * (m_nLabelWidth + kGap),
                    kGap + (place / columns) * (m_nLabelHeight + kGap));
        // Needed for new labels too, as Qt keeps a child hidden when it is added to a visible
        // parent.
        label->show();
    }
    if (bTell)
        emit SignalSetPageInfo(pages, m_nCurrentPage);
}

} // namespace Widgetry
