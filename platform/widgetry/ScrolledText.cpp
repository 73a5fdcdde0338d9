#include "widgetry/ScrolledText.h"

#include <algorithm>

#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace Widgetry {

namespace {
// The lines a text shows at the least before it scrolls.
constexpr int kLeastLines = 3;
} // namespace

CScrolledText::CScrolledText(const QString &strText, QWidget *pParent)
    : QScrollArea(pParent), m_pLabel(new QLabel(strText))
{
    m_pLabel->setWordWrap(true);
    // As a label on the window's own panel: no frame, no field of its own.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    m_pLabel->setAutoFillBackground(false);
    // The label takes the viewport's width and the height its text needs
    // at that width; what is more than the viewport scrolls.
    setWidgetResizable(true);
    setWidget(m_pLabel);
    // Room to spare goes to what stands beside it (a list, say); room that
    // is short is taken from it down to a few lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, this, &CScrolledText::FollowScrolling);
}

void CScrolledText::FollowScrolling()
{
    const bool scrolls = verticalScrollBar()->maximum() > 0 || horizontalScrollBar()->maximum() > 0;
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    // Grown whole (a larger screen), it hands the focus on.
    if (!scrolls && hasFocus())
        focusNextChild();
}

void CScrolledText::SetText(const QString &strText)
{
    m_pLabel->setText(strText);
    updateGeometry();
}

QString CScrolledText::GetText() const
{
    return m_pLabel->text();
}

// The scroll bar's width is kept for it, so that the text is not wrapped
// anew when it scrolls.
int CScrolledText::TextWidth() const
{
    if (m_nGivenWidth <= 0)
        return m_pLabel->sizeHint().width();
    return qMax(1, m_nGivenWidth - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
}

int CScrolledText::LinesHeight(int nLines) const
{
    return nLines * m_pLabel->fontMetrics().lineSpacing() + 2 * m_pLabel->margin();
}

void CScrolledText::SetMostLines(int nLines)
{
    m_nMostLines = qMax(0, nLines);
    // Never more than that, where room is to spare.
    setSizePolicy(QSizePolicy::Preferred, m_nMostLines > 0 ? QSizePolicy::Maximum : QSizePolicy::Preferred);
    updateGeometry();
}

QSize CScrolledText::sizeHint() const
{
    const int frame = 2 * frameWidth();
    int height = m_pLabel->heightForWidth(TextWidth());
    if (m_nMostLines > 0)
        height = qMin(height, LinesHeight(m_nMostLines));
    return QSize(m_pLabel->sizeHint().width() + frame + verticalScrollBar()->sizeHint().width(), height + frame);
}

QSize CScrolledText::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(m_pLabel->minimumSizeHint().width() + frame + verticalScrollBar()->sizeHint().width(),
                 qMin(m_pLabel->heightForWidth(TextWidth()), LinesHeight(kLeastLines)) + frame);
}

void CScrolledText::resizeEvent(QResizeEvent *pEvent)
{
    QScrollArea::resizeEvent(pEvent);
    // Wrapped at another width, the text asks for another height.
    if (width() != m_nGivenWidth) {
        m_nGivenWidth = width();
        updateGeometry();
    }
}

void CScrolledText::showEvent(QShowEvent *pEvent)
{
    QScrollArea::showEvent(pEvent);
    // Only as the window itself first shows (its children show before it
    // reaches the screen): a size it was given since is the operator's or
    // the program's.
    QWidget *window = this->window();
    const bool windowShowing =
        window != this && (window->windowHandle() == nullptr || !window->windowHandle()->isVisible());
    if (m_bWindowSized || !windowShowing)
        return;
    m_bWindowSized = true;
    const int missing = sizeHint().height() - height();
    if (missing <= 0 || window->minimumHeight() == window->maximumHeight())
        return;
    // The screen it opens on: its parent's, where a dialog is centred.
    const QWidget *over = window->parentWidget() != nullptr ? window->parentWidget()->window() : window;
    const QScreen *screen = over->screen();
    if (screen == nullptr)
        return;
    const int frame = window->frameGeometry().height() - window->height();
    const int height =
        std::min({window->height() + missing, screen->availableGeometry().height() - frame, window->maximumHeight()});
    if (height > window->height())
        window->resize(window->width(), height);
}

} // namespace Widgetry
