/*
 * Draws the strip into a pixmap and copies that pixmap to the widget on each paint, so a change of
 * state shows after Redraw. Positions follow from the width hidden on the left: picture i, counted
 * from 0, starts at kButtonWidth - m_nLeftHidden + i * 243. resizeEvent derives both hidden widths
 * from the content width, and Scroll moves width from one to the other. The framed picture is not
 * stored as an index but as m_nMarkX, an x in the strip, which scrolling shifts along with the
 * pictures.
 */
#include "PhotoBrowser.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "TransparentLabel.h"
#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"

namespace {

const int kStripHeight = 121;
const int kButtonHeight = 120;
const int kThumbTop = 3;
const int kCaptionOffset = 5;
#define PHOTO_BROWSER_IMAGES ":/Talvix/PhotoBrowser/Images/Public/Control/PhotoBrowser/"

QString ButtonStyle(const char *pNormal, const char *pHover)
{
    return QStringLiteral("QPushButton{border-image:url(" PHOTO_BROWSER_IMAGES "%1); border: none;}"
                          "QPushButton:hover{border-image:url(" PHOTO_BROWSER_IMAGES "%2); border: none;}")
        .arg(QLatin1String(pNormal), QLatin1String(pHover));
}

} // namespace

CPhotoBrowser::CPhotoBrowser(QWidget *pParent) : QFrame(pParent)
{
    setFixedHeight(kStripHeight);

    // A window of its own, owned by the strip.
    m_pCaption = new CTransparentLabel(this);
    m_pCaption->setAlignment(Qt::AlignCenter);
    QFont captionFont(font().family());
    captionFont.setPointSize(10);
    m_pCaption->setFont(captionFont);

    m_pLeftBtn = new Widgetry::CPushButton(this);
    m_pLeftBtn->setFixedSize(kButtonWidth, kButtonHeight);
    m_pLeftBtn->move(0, 2);
    m_pLeftBtn->setStyleSheet(ButtonStyle("PhotoLeftBtn.png", "PhotoLeftBtnHover.png"));
    m_pRightBtn = new Widgetry::CPushButton(this);
    m_pRightBtn->setFixedSize(kButtonWidth, kButtonHeight);
    m_pRightBtn->setStyleSheet(ButtonStyle("PhotoRightBtn.png", "PhotoRightBtnHover.png"));
    m_pLeftBtn->setEnabled(false);
    m_pRightBtn->setEnabled(true);
    connect(m_pLeftBtn, SIGNAL(clicked()), this, SLOT(MoveLeft()));
    connect(m_pRightBtn, SIGNAL(clicked()), this, SLOT(MoveRight()));
    Widgetry::TakeFocusAsAButton(this);
}

void CPhotoBrowser::AddPhoto(const QPixmap &photo)
{
    // One size for each picture, whatever its own proportions: the even pitch lets MarkNeighbour
    // find a picture by division.
    m_photos.append(photo.scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Counts a gap after the last picture too: three pictures make 729.
    m_nContentWidth += kThumbWidth + kThumbGap;
}

void CPhotoBrowser::SetText(const QString &strText)
{
    m_pCaption->setText(strText);
}

void CPhotoBrowser::Clear()
{
    // The widths go with the pictures: none is left to scroll to.
    m_photos.clear();
    m_nContentWidth = 0;
    m_nLeftHidden = 0;
    m_nRightHidden = 0;
    m_nMarkX = 0;
    m_pLeftBtn->setEnabled(false);
    m_pRightBtn->setEnabled(true);
    Redraw();
}

void CPhotoBrowser::MoveLeft()
{
    Scroll(true);
}

void CPhotoBrowser::MoveRight()
{
    Scroll(false);
}

// Example: with 300 hidden on the right, the first step to the right takes 243 and leaves 57; the
// second takes the 57 and disables the right button.
void CPhotoBrowser::Scroll(bool bLeft)
{
    int &hidden = bLeft ? m_nLeftHidden : m_nRightHidden;
    int &other = bLeft ? m_nRightHidden : m_nLeftHidden;
    if (hidden <= 0)
        return;
    (bLeft ? m_pRightBtn : m_pLeftBtn)->setEnabled(true);
    const int step = qMin(hidden, kThumbWidth + kThumbGap);
    hidden -= step;
    other += step;
    // Uncovering the left moves the pictures to the right; the mark goes by the same step and
    // stays on its picture.
    m_nMarkX += bLeft ? step : -step;
    Redraw();
    if (hidden <= 0)
        (bLeft ? m_pLeftBtn : m_pRightBtn)->setEnabled(false);
}

void CPhotoBrowser::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_pRightBtn->move(width() - kButtonWidth, 2);
    m_nVisibleWidth = width() - 2 * kButtonWidth;
    // From the width alone, not from the one before: a strip resized while
    // hidden hears of it only as it shows, without the size it had. Grown,
    // it shows what was hidden on the right first, then on the left.
    m_nLeftHidden = qBound(0, m_nLeftHidden, qMax(0, m_nContentWidth - m_nVisibleWidth));
    // Example: ten pictures make 2430. With 1000 visible and 500 hidden on the left, 930 are
    // hidden on the right; grown to 2000 visible, the left is cut to 430 and the right to 0.
    m_nRightHidden = qMax(0, m_nContentWidth - m_nVisibleWidth - m_nLeftHidden);
    m_pLeftBtn->setEnabled(m_nLeftHidden > 0);
    m_pRightBtn->setEnabled(m_nRightHidden > 0);
    Redraw();
}

void CPhotoBrowser::mousePressEvent(QMouseEvent *event)
{
    m_nMarkX = event->pos().x();
    m_pCaption->show();
    Redraw();
}

void CPhotoBrowser::mouseReleaseEvent(QMouseEvent *)
{
    m_pCaption->hide();
}

void CPhotoBrowser::keyPressEvent(QKeyEvent *event)
{
    // Arrows on the numeric pad carry KeypadModifier, which must not count as a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        MarkNeighbour(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    if (plain && event->key() == Qt::Key_Space) {
        // As a press on the framed picture.
        if (!event->isAutoRepeat()) {
            m_pCaption->show();
            Redraw();
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

void CPhotoBrowser::keyReleaseEvent(QKeyEvent *event)
{
    // A held key also sends releases marked as repeats; hiding on those would drop the caption
    // while Space is still down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_pCaption->hide();
        return;
    }
    QFrame::keyReleaseEvent(event);
}

void CPhotoBrowser::MarkNeighbour(int nStep)
{
    if (m_photos.isEmpty())
        return;
    const int pitch = kThumbWidth + kThumbGap;
    const int first = kButtonWidth - m_nLeftHidden;
    // -1 stands for a mark left of the first picture; from there either arrow frames picture 0.
    // Example: nothing hidden on the left and the mark at 300 give (300 - 27) / 243 = 1; a step of
    // 1 makes the target 2 and puts the mark at its middle, 27 + 486 + 120 = 633.
    const int marked = m_nMarkX < first ? -1 : (m_nMarkX - first) / pitch;
    const int target = qBound(0, marked < 0 && nStep > 0 ? 0 : marked + nStep, m_photos.size() - 1);
    m_nMarkX = first + target * pitch + kThumbWidth / 2;
    // Scrolling keeps the mark on the same picture.
    for (int i = 0; i < m_photos.size(); ++i) {
        // Worked out anew each round, as Scroll changes m_nLeftHidden. The count of pictures
        // bounds the loop even where the visible part is narrower than a thumbnail and the two
        // branches would take turns.
        const int left = kButtonWidth - m_nLeftHidden + target * pitch;
        if (left < kButtonWidth && m_nLeftHidden > 0)
            Scroll(true);
        else if (left + kThumbWidth > kButtonWidth + m_nVisibleWidth && m_nRightHidden > 0)
            Scroll(false);
        else
            break;
    }
    Redraw();
}

void CPhotoBrowser::Redraw()
{
    // An empty size would give a null pixmap, which a painter cannot draw on.
    if (size().isEmpty())
        return;
    m_buffer = QPixmap(size());
    m_buffer.fill(palette().color(backgroundRole()));
    QPainter painter(&m_buffer);

    // A missing picture draws nothing.
    const QPixmap left(QStringLiteral(PHOTO_BROWSER_IMAGES "PhotoBrowserLeftBg1.png"));
    const QPixmap right(QStringLiteral(PHOTO_BROWSER_IMAGES "PhotoBrowserRightBg1.png"));
    const QPixmap middle(QStringLiteral(PHOTO_BROWSER_IMAGES "PhotoBrowserMidBg1.png"));
    if (!left.isNull())
        painter.drawPixmap(0, 0, left);
    if (!right.isNull())
        painter.drawPixmap(width() - right.width(), 0, right);
    if (!middle.isNull())
        painter.fillRect(QRect(left.width(), 0, width() - left.width() - right.width(), kStripHeight),
                         QBrush(middle));

    // Keeps partly scrolled pictures out of the margins where the buttons stand.
    painter.setClipRect(kButtonWidth, 0, width() - 2 * kButtonWidth, kStripHeight);
    int x = kButtonWidth - m_nLeftHidden;
    for (const QPixmap &photo : qAsConst(m_photos)) {
        painter.drawPixmap(x, kThumbTop, photo);
        // The gap belongs to no picture here: a press in it frames nothing.
        if (m_nMarkX >= x && m_nMarkX < x + kThumbWidth) {
            painter.setPen(QPen(Qt::yellow, 2, Qt::SolidLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(x, kThumbTop, kThumbWidth, kThumbHeight);
            // In global coordinates, since the caption is a window. 3 + 120 + 5 puts it 128 below
            // the strip's top, just past the strip's height of 121.
            m_pCaption->move(mapToGlobal(QPoint(x, kThumbTop + kThumbHeight)) + QPoint(0, kCaptionOffset));
        }
        x += kThumbWidth + kThumbGap;
    }
    painter.end();
    update();
}

void CPhotoBrowser::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_buffer);
}
