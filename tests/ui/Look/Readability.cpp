/*
 * Draws a window into a picture and judges from its pixels and its widgets' geometry whether what
 * it shows can be read. Check clears the counters and findings, grabs the picture, then runs
 * CheckTree, CheckCaptions and CheckCovered, which share that picture and append to one list of
 * findings. CheckTree works out where each visible widget lies and how much of it shows, and
 * CheckWidget picks the measurements by widget type. Positions go through a toImage function that
 * turns a widget's own point into a picture point, so widgets embedded in a graphics scene are
 * measured the same way. CheckTree sets m_view before each CheckWidget call, and CheckBoundary
 * relies on it. Describe turns the findings into lines of text.
 */
#include "Readability.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <unordered_map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QStyleOptionViewItem>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include "widgetry/HeaderView.h"

namespace Talvix {
namespace test {

namespace {

// Undoes the gamma curve of one 0 to 255 colour channel, so that channels can be added up as
// light. Dark values follow a straight line, the rest a power: 10 gives 10 / 255 = 0.0392, under
// the limit, and so 0.0392 / 12.92 = 0.003; 11 already takes the power; 255 gives 1.
double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The visible text of a button or entry: without mnemonic marks.
QString Plain(QString text)
{
    // A doubled mark stands for a real ampersand, so it is parked as a control character while the
    // single marks are removed, then put back: "Save && &Exit" becomes "Save & Exit". Removing the
    // single marks first would lose the real one.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.trimmed();
}

// The widget's object name; for one without, its class, its words and the
// nearest named widget it lies in (Qt's own inner widgets' names say
// nothing), so that a finding can be found on the screen.
QString Name(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    QString name = QString::fromLatin1(widget->metaObject()->className());
    QString words;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        words = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        words = button->text();
    if (!words.trimmed().isEmpty())
        name += QStringLiteral(" \"") + words.trimmed() + QLatin1Char('"');
    for (const QWidget *w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return name + QStringLiteral(" in ") + w->objectName();
    return name;
}

// Whether the widget lies in the viewport of a scrolled view, or in the
// scene of a graphics view, whose edges hide only what is scrolled away.
bool InScrolledView(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        // The proxy belongs to the top widget embedded in the scene, so climbing the parents finds
        // it from a widget deep inside as well.
        if (w->graphicsProxyWidget() != nullptr)
            return true;
        // Being a child of the scroll area is not enough: its scroll bars and headers are children
        // too, but they do not scroll away. Only a path through the viewport counts.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        if (area != nullptr && area->viewport() == w)
            return true;
    }
    return false;
}

// Cut by a scrolled view's edge to less than a line, a text is read once it
// is scrolled into sight, not in the sliver that shows (area: where the
// widget draws it; inSight: what shows of that).
bool Sliver(const QWidget *widget, const QRect &area, const QRect &inSight)
{
    // Both heights matter. Of a 16 px line with 6 px in sight nothing is measured, while a
    // paragraph of 100 px with 30 px in sight still shows a whole line and is. Outside a scrolled
    // view this is false however little shows, since no scrolling will bring the rest.
    return InScrolledView(widget) && inSight.height() < area.height() &&
           inSight.height() < widget->fontMetrics().height();
}

// Where a one-line text of that alignment lies in the area.
QRect TextRect(const QWidget *widget, const QFont &font, const QRect &area, Qt::Alignment alignment,
               const QString &text)
{
    // The rectangle is as wide as the text needs and is not clipped to the area, so callers can
    // compare the two widths to find a text that is cut. The true tells the style to treat the
    // item as enabled.
    return widget->style()->itemTextRect(QFontMetrics(font), area, static_cast<int>(alignment), true, text);
}

// The most frequent colour of the pixels the test accepts.
QColor Dominant(const QImage &image, const QRect &region, const std::function<bool(int, int)> &take)
{
    std::unordered_map<QRgb, int> counts;
    // Clipping to the picture keeps the scan lines read below within bounds; a region wholly
    // outside leaves an empty rectangle and the loops do not run.
    const QRect r = region & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Reading a line as QRgb needs a picture of 32 bits a pixel, which is why Check converts
        // its grab to RGB32.
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // An empty test accepts each pixel. The alpha byte is set to full before counting, so that
        // it cannot split one colour into several entries.
        for (int x = r.left(); x <= r.right(); ++x)
            if (!take || take(x, y))
                ++counts[line[x] | 0xff000000u];
    }
    QRgb best = 0;
    int most = 0;
    // The comparison is strict, so of two colours with the same count the one met first wins, and
    // the order of an unordered map is not fixed. Callers should not count on which one it is.
    for (const auto &entry : counts)
        if (entry.second > most) {
            most = entry.second;
            best = entry.first;
        }
    // When no pixel was accepted the colour is invalid, and callers test for that before they
    // compare it with anything.
    return most > 0 ? QColor::fromRgb(best) : QColor();
}

// The picture a view draws for an item's decoration.
QImage Decoration(const QVariant &decoration, const QSize &size)
{
    // The variant's type is compared as a number because its own enumeration does not name the
    // QMetaType constants used in the cases.
    switch (static_cast<int>(decoration.type())) {
    case QMetaType::QIcon: {
        const QIcon icon = decoration.value<QIcon>();
        return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
    }
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>().toImage();
    case QMetaType::QImage:
        return decoration.value<QImage>();
    default:
        return QImage(); // a colour swatch is no picture
    }
}

} // namespace

// The three weights add up to 1, so the result runs from 0 for black to 1 for white. Green counts
// most and blue least, as the eye sees them.
double RelativeLuminance(const QColor &colour)
{
    return 0.2126 * Linear(colour.red()) + 0.7152 * Linear(colour.green()) + 0.0722 * Linear(colour.blue());
}

// The order of the two colours does not matter, since the lighter one goes on top of the fraction.
// The result runs from 1 for equal luminance to (1 + 0.05) / (0 + 0.05) = 21 for white and black;
// the 0.05 also keeps black from dividing by zero.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One line for each finding, in the order they were found; no findings give an empty string. The
// ratio field has another meaning by kind: pixels for "tight" and "touch", a share of 1 for
// "over", "lines" and "cut", and a contrast ratio for the others. A new kind must be given the
// wording that fits its number.
std::string Describe(const std::vector<ReadabilityFinding> &findings)
{
    std::ostringstream out;
    for (const ReadabilityFinding &f : findings) {
        if (f.what == QLatin1String("tight")) {
            out << f.window.toStdString() << ": " << f.object.toStdString() << " text " << f.ratio
                << " px from the button's edges\n";
            continue;
        }
        if (f.what == QLatin1String("touch")) {
            out << f.window.toStdString() << ": " << f.object.toStdString() << " (" << f.ratio << " px apart)\n";
            continue;
        }
        if (f.what == QLatin1String("over")) {
            // The share is printed as a whole percentage: 0.254 becomes 25%.
            out << f.window.toStdString() << ": " << f.object.toStdString() << " (" << std::round(f.ratio * 100)
                << "% of the field hidden)\n";
            continue;
        }
        if (f.what == QLatin1String("lines")) {
            out << f.window.toStdString() << ": " << f.object.toStdString() << " text cut (its height is "
                << std::round(f.ratio * 100) << "% of what its lines need)\n";
            continue;
        }
        if (f.what == QLatin1String("disabled")) {
            // Multiplying by 100, rounding and dividing again leaves two decimals: 2.347 is
            // printed as 2.35.
            out << f.window.toStdString() << ": " << f.object.toStdString() << " disabled, drawn as enabled: "
                << f.colour.name().toStdString() << " beside the enabled entries' " << f.behind.name().toStdString()
                << " (" << std::round(f.ratio * 100) / 100 << ":1)\n";
            continue;
        }
        if (f.what == QLatin1String("cut")) {
            out << f.window.toStdString() << ": " << f.object.toStdString() << " text cut (its width is "
                << std::round(f.ratio * 100) << "% of what it needs)\n";
            continue;
        }
        // What remains are the findings with two colours and a contrast ratio. A kind that carries
        // no colours needs a branch of its own above, because an invalid QColor gives the name of
        // black and would be printed as if it had been measured.
        out << f.window.toStdString() << ": " << f.object.toStdString() << " " << f.what.toStdString() << ' '
            << f.colour.name().toStdString()
            << (f.what == QLatin1String("button") || f.what == QLatin1String("field") || f.what == QLatin1String("box")
                    ? " beside "
                    : " on ")
            << f.behind.name().toStdString() << " (" << std::round(f.ratio * 100) / 100 << ":1)\n";
    }
    return out.str();
}

// Takes the most frequent colour as the background and the colour whose luminance differs most
// from it as the writing. Smoothed letters have many in-between shades at their edges, and the
// farthest colour skips those and finds the full strokes.
RegionColours MeasureRegion(const QImage &image, const QRect &region)
{
    RegionColours result;
    const QRect r = region & image.rect();
    // Fewer than 4 pixels inside the picture tell nothing, so the result stays not valid, which
    // callers take as nothing being in sight.
    if (r.width() * r.height() < 4)
        return result;
    result.background = Dominant(image, r, nullptr);
    const double background = RelativeLuminance(result.background);
    // Starting below zero lets the first pixel set the farthest colour even in a region of one
    // flat colour. Background and farthest are then equal and the contrast is 1, the lowest there
    // is, so a text drawn in its background's colour is still found.
    double distance = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor colour = QColor::fromRgb(line[x]);
            const double d = std::fabs(RelativeLuminance(colour) - background);
            if (d > distance) {
                distance = d;
                result.farthest = colour;
            }
        }
    }
    result.valid = true;
    return result;
}

// Checks one window, named strWindow in the findings. The same object can check several windows in
// turn, since the counters and findings of the one before are cleared here; read the counters
// before the next call.
std::vector<ReadabilityFinding> CReadabilityCheck::Check(QWidget *pWindow, const QString &strWindow)
{
    m_findings.clear();
    m_texts = 0;
    m_pictures = 0;
    m_buttons = 0;
    m_controls = 0;
    m_window = strWindow;
    // Taken once, so CheckTree and CheckCaptions work on one state of the window. Widget positions
    // are used as pixel positions in it, which holds at a device pixel ratio of 1.
    m_image = pWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A point of the window is a picture point already. For other widgets mapTo climbs the parents
    // up to the window, so the widget must lie inside it.
    const auto toImage = [pWindow](QWidget *w, QPoint p) { return w == pWindow ? p : w->mapTo(pWindow, p); };
    CheckTree(pWindow, toImage, m_image.rect());
    CheckCaptions(pWindow, toImage);
    // Last, because it changes widgets for a moment and grabs the window again; the picture the
    // other checks read was taken before that.
    CheckCovered(pWindow, toImage);
    // The list is returned by value, so the caller's copy outlives the next call, which clears the
    // member.
    return m_findings;
}

// Visits the root and the widgets below it, works out which part of each shows, and hands that to
// CheckWidget. It calls itself for widgets embedded in a graphics view, with a mapping that leads
// through the scene. The clip is in picture coordinates and bounds whatever is measured under this
// root.
void CReadabilityCheck::CheckTree(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage,
                                  const QRect &clip)
{
    // findChildren leaves out the object it is asked on, so the root is added by hand.
    QList<QWidget *> widgets = pRoot->findChildren<QWidget *>();
    widgets.prepend(pRoot);
    for (QWidget *widget : widgets) {
        // isVisibleTo asks whether the widget would show once the root does, so it answers the
        // same for a root that is not on the screen itself.
        if (widget != pRoot && (widget->window() != pRoot->window() || !widget->isVisibleTo(pRoot)))
            continue; // a window of its own, or inside one, is checked as itself
        const QRect inImage(toImage(widget, QPoint(0, 0)), widget->size());
        QRect visible = inImage & clip;
        // Starts again from the clip for each widget and is narrowed below by the viewports it is
        // scrolled in. CheckBoundary reads it to keep its samples off scroll bars and frames.
        m_view = clip;
        // A parent clips what its children draw, so the visible part is cut by one ancestor after
        // the other up to the root: a widget 100 px wide at x 80 in a parent 120 px wide shows 40
        // px. The climb ends early once nothing is left.
        for (QWidget *a = widget; a != pRoot && visible.isValid();) {
            a = a->parentWidget();
            const QRect at(toImage(a, QPoint(0, 0)), a->size());
            visible &= at;
            const auto *area = qobject_cast<QAbstractScrollArea *>(a->parentWidget());
            if (area != nullptr && area->viewport() == a)
                m_view &= at;
        }
        if (!visible.isValid())
            continue;
        CheckWidget(widget, inImage, visible, toImage);

        // What a graphics view shows of the widgets in its scene.
        auto *view = qobject_cast<QGraphicsView *>(widget);
        if (view == nullptr || view->scene() == nullptr)
            continue;
        QWidget *viewport = view->viewport();
        const QRect shown = QRect(toImage(viewport, QPoint(0, 0)), viewport->size()) & visible;
        // An embedded widget is no child of the view but a tree of its own held by its proxy, so
        // findChildren above does not reach it and each proxy is followed here.
        for (QGraphicsItem *item : view->scene()->items()) {
            auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item);
            if (proxy == nullptr || proxy->widget() == nullptr || !proxy->isVisible())
                continue;
            QWidget *top = proxy->widget();
            // The new mapping goes from the widget to its embedded top widget, through the proxy
            // to the scene, from there to the view's viewport, and ends with the mapping of this
            // level. Views nested in embedded widgets therefore work too, each adding its own
            // step.
            CheckTree(top,
                      [=](QWidget *w, QPoint p) {
                          const QPoint inTop = w == top ? p : w->mapTo(top, p);
                          return toImage(viewport, view->mapFromScene(proxy->mapToScene(QPointF(inTop))));
                      },
                      shown);
        }
    }
}

// Picks the measurements by the first type that matches and returns from that branch, so a derived
// type has to be tested before its base. inImage is the whole widget in picture coordinates,
// visible the part of it that shows; rectangles asked of the widget or its style are local and
// have to be moved before they are measured.
void CReadabilityCheck::CheckWidget(QWidget *pWidget, const QRect &inImage, const QRect &visible,
                                    const std::function<QPoint(QWidget *, QPoint)> &toImage)
{
    // Inactive controls need not stand out; a label's text, inactive or
    // not, is still read, and read whole.
    const bool enabled = pWidget->isEnabled();
    // Disabled spin boxes pass as well, because their arrows are still measured, against a lower
    // limit. Disabled widgets of other types stop here.
    if (!enabled && qobject_cast<QLabel *>(pWidget) == nullptr && qobject_cast<QAbstractSpinBox *>(pWidget) == nullptr)
        return;
    const QPoint origin = inImage.topLeft();
    // Moves a local rectangle into the picture and cuts it to what shows. If nothing shows the
    // result is empty, and the measuring functions then return without a finding.
    auto place = [&](const QRect &local) { return local.translated(origin) & visible; };

    if (auto *menu = qobject_cast<QMenu *>(pWidget)) {
        bool icons = false;
        for (QAction *action : menu->actions())
            icons = icons || !action->icon().isNull();
        // One entry with an icon moves the text of the others too, so the column is set aside for
        // the whole menu. With small icons of 16 px it is 24 px wide.
        const int iconColumn = icons ? menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu) + 8 : 0;
        CheckMenuBands(menu, inImage, visible);
        // A disabled entry reads (it tells what the menu could do), yet
        // looks otherwise than the entries a click carries out: its words
        // stand apart from theirs. Checked entries and the one under the
        // pointer have looks of their own.
        QColor enabledWords;
        // Kept until the loop is over, since the first enabled entry, whose colour they are
        // compared with, may come after them.
        std::vector<std::pair<QString, QColor>> disabledWords;
        for (QAction *action : menu->actions()) {
            // What follows a tab in an action's text is its shortcut, drawn in a column of its
            // own: of "Open\tCtrl+O" only "Open" is looked for at the left.
            const QString text = Plain(action->text().section(QLatin1Char('\t'), 0, 0));
            if (action->isSeparator() || !action->isVisible() || text.isEmpty())
                continue;
            const QRect entry = menu->actionGeometry(action).adjusted(iconColumn, 0, 0, 0);
            const RegionColours words = CheckText(pWidget, text, place(TextRect(menu, menu->font(), entry.adjusted(4, 0, 0, 0),
                                                                              Qt::AlignLeft | Qt::AlignVCenter, text)));
            // The contrast of these words with the menu has been checked by then; what is left out
            // is their part in comparing enabled with disabled colours. Words not in sight have no
            // colour to compare.
            if (!words.valid || action->isChecked() || action == menu->activeAction())
                continue;
            if (!action->isEnabled())
                disabledWords.emplace_back(text, words.farthest);
            else if (!enabledWords.isValid())
                enabledWords = words.farthest;
        }
        for (const auto &entry : disabledWords) {
            ++m_controls;
            // In a menu with no enabled entry to compare with, the value is set to the limit
            // itself, and as only values below it are reported, nothing is.
            const double apart = enabledWords.isValid() ? ContrastRatio(entry.second, enabledWords) : kDisabledApart;
            if (apart < kDisabledApart)
                m_findings.push_back({m_window, Name(pWidget) + QStringLiteral(" entry ") + entry.first,
                                      QStringLiteral("disabled"), entry.second, enabledWords, apart});
        }
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(pWidget)) {
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull()) {
            // A disabled label's picture is not held to any contrast, unlike the height and width
            // of its text, which are checked below in both states.
            if (enabled)
                CheckPicture(pWidget, QString(), pixmap.toImage(), place(label->contentsRect()));
            return;
        }
        const QString text = label->text().trimmed();
        if (text.isEmpty()) {
            // A picture its style sheet draws (a step of a progress strip).
            if (enabled && label->styleSheet().contains(QLatin1String("image")))
                CheckMark(pWidget, place(label->rect()));
            return;
        }
        QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin());
        // AutoText leaves the choice to the content, so the same guess Qt uses decides whether the
        // text is drawn as rich text.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich || label->wordWrap()) {
            // Lines broken to the label's width need its height, or than
            // what its parents show of it: the last ones are lost.
            const int needed = label->heightForWidth(label->width());
            const QRect shown = place(label->rect());
            // In a scrolled view the label's own height counts, as scrolling brings up the rest;
            // elsewhere what the parents cut off is lost. With 48 px needed and 32 px of room the
            // finding carries 0.67. The one pixel of tolerance below absorbs rounding.
            const int room = InScrolledView(label) ? label->height() : std::min(label->height(), shown.height());
            if (shown.isValid() && needed > room + 1)
                m_findings.push_back({m_window, Name(pWidget), QStringLiteral("lines"), QColor(), QColor(),
                                      double(std::max(room, 0)) / needed});
        } else {
            const QRect box = area;
            // From here on the area is the text's own rectangle, which may be wider than the
            // label; the box keeps the label's inner width for the comparison.
            area = TextRect(label, label->font(), area, label->alignment(), text);
            // A line wider than its label, or than what its parents show of
            // it, loses its ends.
            const QRect shown = place(area);
            // The same distinction as for wrapped lines, taken across: a text of 120 px in a box
            // of 90 px exceeds 90 + 1 and is reported with 90 / 120 = 0.75.
            const int room = InScrolledView(label) ? box.width() : std::min(box.width(), shown.width());
            if (shown.isValid() && !text.contains(QLatin1Char('\n')) && area.width() > room + 1)
                m_findings.push_back({m_window, Name(pWidget), QStringLiteral("cut"), QColor(), QColor(),
                                      double(std::max(room, 0)) / area.width()});
        }
        const QRect inSight = place(area);
        // The checks for cut text above run for disabled labels too; contrast is asked of enabled
        // ones alone, and not of a line that is mostly scrolled out of sight.
        if (enabled && !Sliver(label, area, inSight))
            CheckText(pWidget, QString(), inSight);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(pWidget)) {
        const QString text = Plain(button->text());
        // The icon is asked for in the state the button is in, because a checked button may draw
        // another picture. The 2 px taken off each side keep the button's edge out of the search
        // for its face colour.
        if (!button->icon().isNull())
            CheckPicture(pWidget, QStringLiteral("icon"),
                         button->icon()
                             .pixmap(button->iconSize(), QIcon::Normal, button->isChecked() ? QIcon::On : QIcon::Off)
                             .toImage(),
                         place(button->rect().adjusted(2, 2, -2, -2)));
        // A button of one glyph or a picture (a close cross, say) is seen by
        // that glyph or picture; the others by their face or outline.
        if (auto *push = qobject_cast<QPushButton *>(pWidget)) {
            if (!push->isFlat() && text.size() > 1)
                CheckButton(pWidget, inImage, visible);
            // A button narrower than its text and padding cuts the text (a
            // close cross squeezed by the padding shows as a dot).
            if (!text.isEmpty() && push->width() >= 12 && push->sizeHint().width() > push->width() + 1)
                m_findings.push_back({m_window, Name(pWidget), QStringLiteral("cut"), QColor(), QColor(),
                                      double(push->width()) / push->sizeHint().width()});
            // A text that runs to the face's edges reads as cut off.
            else if (!push->isFlat() && text.size() > 1 && push->icon().isNull()) {
                // Half of what the text leaves free: a button of 80 px with a text of 70 px has 5
                // px on each side. It is negative when the text is wider than the button. A button
                // reported above as cut does not get here, so it is not reported twice.
                const int room = (push->width() - push->fontMetrics().horizontalAdvance(text)) / 2;
                if (room < kButtonPadding)
                    m_findings.push_back({m_window, Name(pWidget), QStringLiteral("tight"), QColor(), QColor(),
                                          double(room)});
            }
        }
        if (qobject_cast<QCheckBox *>(pWidget) != nullptr || qobject_cast<QRadioButton *>(pWidget) != nullptr) {
            // Its box (or circle) stands out from the panel it is on.
            QStyleOptionButton option;
            // The style works out the place of the indicator from the option alone, so the option
            // must carry the button's state, size, text and icon before it is asked.
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const bool check = qobject_cast<QCheckBox *>(pWidget) != nullptr;
            const QRect box = button->style()->subElementRect(
                check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
            // A true result means that the box could be judged, not that it passed; a failure has
            // already been added to the findings.
            if (CheckBoundary(pWidget, QString(), QStringLiteral("box"), place(box)))
                ++m_controls;
        }
        if (text.isEmpty())
            return;
        QRect area = button->rect().adjusted(2, 2, -2, -2);
        Qt::Alignment alignment = Qt::AlignCenter;
        const bool icon = !button->icon().isNull();
        if (auto *tool = qobject_cast<QToolButton *>(pWidget)) {
            // With an icon this style draws no text, so there is none to measure. Without one the
            // button falls back to its text, and the check goes on.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && icon)
                return;
            // The text shares the button with its icon, so the icon's height or width is taken off
            // first; otherwise the icon's pixels could be taken for the writing.
            if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && icon)
                area.setTop(area.top() + button->iconSize().height());
            else if (tool->toolButtonStyle() != Qt::ToolButtonTextOnly && icon)
                area.setLeft(area.left() + button->iconSize().width() + 2);
        } else if (qobject_cast<QCheckBox *>(pWidget) != nullptr || qobject_cast<QRadioButton *>(pWidget) != nullptr) {
            const QStyle::PixelMetric width =
                qobject_cast<QCheckBox *>(pWidget) != nullptr ? QStyle::PM_IndicatorWidth
                                                               : QStyle::PM_ExclusiveIndicatorWidth;
            // The text starts after the indicator: with one of 13 px the area begins at x 15.
            // Otherwise the indicator's strong outline would be measured as if it were text.
            area.setLeft(button->style()->pixelMetric(width, nullptr, button) + 2);
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (icon) {
            area.setLeft(area.left() + button->iconSize().width() + 2);
        }
        const QRect textArea = TextRect(button, button->font(), area, alignment, text);
        if (!Sliver(button, textArea, place(textArea)))
            CheckText(pWidget, QString(), place(textArea));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(pWidget)) {
        // A field shows where it is by its face or outline; the field a
        // spin box or a drop-down holds is theirs.
        // Its frame lies inside its contents margins.
        if (edit->hasFrame() && qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) == nullptr &&
            qobject_cast<QComboBox *>(edit->parentWidget()) == nullptr &&
            CheckBoundary(pWidget, QString(), QStringLiteral("field"),
                          place(edit->rect().marginsRemoved(edit->contentsMargins()))))
            ++m_controls;
        // The text as it is shown, so a password field is measured by the characters it draws in
        // place of the input. A placeholder is not part of it, and a field that shows no more than
        // that stops at the next test.
        const QString text = edit->displayText();
        if (text.trimmed().isEmpty())
            return;
        const QMargins margins = edit->textMargins();
        // Besides the text margins set on the field, 2 px are left at each side for the gap
        // between the frame and the first letter.
        const QRect area = edit->contentsRect().adjusted(2 + margins.left(), margins.top(), -2 - margins.right(),
                                                         -margins.bottom());
        CheckText(pWidget, QString(), place(TextRect(edit, edit->font(), area, edit->alignment(), text)));
        return;
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(pWidget)) {
        // A disabled field need not stand out from the panel; only its arrows are looked at
        // further down.
        if (enabled && spin->hasFrame() && CheckBoundary(pWidget, QString(), QStringLiteral("field"), visible))
            ++m_controls;
        // Its step buttons, or the button that opens its calendar, each
        // show their arrow; greyed on a disabled field, but there.
        const auto *date = qobject_cast<QDateTimeEdit *>(spin);
        // A date field with a calendar popup is drawn like a drop-down, with one arrow button, so
        // the style is asked for the arrow of a combo box and not for the two step buttons.
        if (date != nullptr && date->calendarPopup()) {
            QStyleOptionComboBox option;
            option.initFrom(spin);
            option.frame = spin->hasFrame();
            option.editable = true;
            option.subControls = QStyle::SC_All;
            CheckArrow(pWidget, QStringLiteral("calendar button"),
                       place(spin->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, spin)),
                       enabled);
        } else if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.frame = spin->hasFrame();
            option.buttonSymbols = spin->buttonSymbols();
            option.subControls = QStyle::SC_All;
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            for (const auto &button : {std::make_pair(QStyle::SC_SpinBoxUp, "up button"),
                                      std::make_pair(QStyle::SC_SpinBoxDown, "down button")})
                CheckArrow(pWidget, QLatin1String(button.second),
                           place(spin->style()->subControlRect(QStyle::CC_SpinBox, &option, button.first, spin)),
                           enabled);
        }
        return; // its text is its line edit's
    }
    if (auto *combo = qobject_cast<QComboBox *>(pWidget)) {
        if (combo->hasFrame() && CheckBoundary(pWidget, QString(), QStringLiteral("field"), visible))
            ++m_controls;
        // An editable drop-down holds a line edit, which CheckTree visits as a widget of its own,
        // so its text is measured there.
        if (combo->isEditable() || combo->currentText().trimmed().isEmpty())
            return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.currentText = combo->currentText();
        QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // The current entry's icon is drawn before its text and would otherwise be measured with
        // it.
        if (!combo->itemIcon(combo->currentIndex()).isNull())
            field.setLeft(field.left() + combo->iconSize().width() + 4);
        CheckText(pWidget, QString(),
                  place(TextRect(combo, combo->font(), field, Qt::AlignLeft | Qt::AlignVCenter, combo->currentText())));
        return;
    }
    if (auto *group = qobject_cast<QGroupBox *>(pWidget)) {
        if (group->title().trimmed().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.lineWidth = 1;
        // The title's place depends on the frame and on a check box before it, so the option names
        // the parts the group box has and the style does the placing.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        CheckText(pWidget, QString(),
                  place(group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)));
        return;
    }
    if (auto *tabs = qobject_cast<QTabBar *>(pWidget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = Plain(tabs->tabText(i));
            // A disabled tab is treated like other inactive controls and may be faint.
            if (text.isEmpty() || !tabs->isTabEnabled(i))
                continue;
            QRect area = tabs->tabRect(i).adjusted(4, 2, -4, -2);
            if (!tabs->tabIcon(i).isNull())
                area.setLeft(area.left() + tabs->iconSize().width() + 4);
            // The tab's words go into the finding, since the tabs of one bar share one widget
            // name.
            CheckText(pWidget, QStringLiteral("tab %1").arg(text),
                      place(TextRect(tabs, tabs->font(), area, Qt::AlignCenter, text)));
        }
        return;
    }
    // Has to stand before the branch for item views: a header is an item view by inheritance and
    // would otherwise be searched for cells.
    if (auto *header = qobject_cast<QHeaderView *>(pWidget)) {
        if (header->model() == nullptr)
            return;
        // Section positions count from the viewport and not from the header, so the viewport's
        // place in the picture is the origin for what follows.
        const QPoint viewportOrigin = toImage(header->viewport(), QPoint(0, 0));
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            // A value of 1 is taken as a box. A model that knows nothing of this role returns an
            // invalid variant, whose number is 0, and its sections are handled as text alone.
            if (header->model()->headerData(logical, header->orientation(), Widgetry::CHeaderView::kCheckBoxRole)
                    .toInt() == 1) {
                // The toolkit header's box: before the title, or alone in
                // the middle of an untitled section.
                QStyleOptionButton option;
                option.initFrom(header);
                const QSize size(header->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, header),
                                 header->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, header));
                const int at = header->sectionViewportPosition(logical);
                const QRect section = header->orientation() == Qt::Horizontal
                                          ? QRect(at, 0, header->sectionSize(logical), header->height())
                                          : QRect(0, at, header->width(), header->sectionSize(logical));
                const bool titled =
                    !header->model()->headerData(logical, header->orientation()).toString().trimmed().isEmpty();
                // The box is centred by hand, as no style call gives its place. In a titled
                // section 24 px high, a box of 13 px lies at y 11 - 6 = 5 and x 4 from the
                // section's left.
                const QRect box = titled ? QRect(QPoint(section.left() + 4, section.center().y() - size.height() / 2), size)
                                         : QRect(section.center() - QPoint(size.width() / 2, size.height() / 2), size);
                if (CheckBoundary(pWidget, QStringLiteral("header %1").arg(logical), QStringLiteral("box"),
                                  box.translated(viewportOrigin) & visible))
                    ++m_controls;
            }
            const QString text = header->model()->headerData(logical, header->orientation()).toString().trimmed();
            if (text.isEmpty())
                continue;
            const int at = header->sectionViewportPosition(logical);
            const int size = header->sectionSize(logical);
            // The whole section but its edges: headers place their text
            // (beside a check box, a sort mark) as they like.
            QRect section = header->orientation() == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                                    : QRect(0, at, header->width(), size);
            // Kept before the section is narrowed: it tells whether any of the column is in sight,
            // and a column scrolled away is not reported for its title.
            const QRect shownSection = section.translated(viewportOrigin) & visible;
            section = section.adjusted(3, 3, -3, -3);
            CheckText(pWidget, QStringLiteral("header %1").arg(text), section.translated(viewportOrigin) & visible);
            // A column title wider than its column is cut short (one the
            // view cuts at its edge shows whole when scrolled to).
            if (header->orientation() == Qt::Horizontal && shownSection.isValid()) {
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                // Adds up what the title needs. With 60 px of text, margins of 4 px and a sort
                // mark of 16 px with its margin, that is 60 + 8 + 20 = 88 px; a column of 80 px
                // then gives a finding with 80 / 88 = 0.91.
                int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
                if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
                    needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
                if (header->model()->headerData(logical, header->orientation(), Widgetry::CHeaderView::kCheckBoxRole)
                        .toInt() == 1) // the toolkit header's box before the title
                    needed += header->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, header) + 4;
                if (needed > size + 1)
                    m_findings.push_back({m_window, Name(pWidget) + QStringLiteral(" header ") + text,
                                          QStringLiteral("cut"), QColor(), QColor(), double(size) / needed});
            }
        }
        return;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(pWidget)) {
        QAbstractItemModel *model = view->model();
        if (model == nullptr)
            return;
        QWidget *viewport = view->viewport();
        const QPoint viewportOrigin = toImage(viewport, QPoint(0, 0));
        const QRect shown = QRect(viewportOrigin, viewport->size()) & visible;
        // Held in a std::function because the lambda calls itself for child rows and needs a name
        // it can capture.
        std::function<void(const QModelIndex &, int)> cells = [&](const QModelIndex &parent, int depth) {
            // At most 200 rows under each parent are looked at, so a large model does not make the
            // check run long. Findings can therefore come only from those rows.
            const int rows = std::min(model->rowCount(parent), 200);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    // Children hang on the first column by the convention of Qt's models, so other
                    // columns are not asked. The depth starts at 0 and descent stops at 3, which
                    // makes four levels of rows.
                    if (column == 0 && depth < 3 && model->hasChildren(index))
                        cells(index, depth + 1);
                    const QString text = index.data(Qt::DisplayRole).toString().trimmed();
                    QRect cell = view->visualRect(index);
                    // A row in a collapsed branch has no valid rectangle and is passed over,
                    // though its children were still visited. A cell with a widget set on it is
                    // covered by that widget, which CheckTree checks by itself.
                    if (!cell.isValid() || view->indexWidget(index) != nullptr || !(index.flags() & Qt::ItemIsEnabled))
                        continue;
                    const QString name = QStringLiteral("cell %1,%2 \"%3\"").arg(row).arg(column).arg(text);
                    const QVariant checkState = index.data(Qt::CheckStateRole);
                    if (checkState.isValid() && !checkState.isNull()) {
                        // The cell's check box, where the view's delegate
                        // places it.
                        QStyleOptionViewItem option;
                        option.initFrom(view);
                        option.widget = view;
                        option.index = index;
                        // The option is filled the way a delegate would fill it, because text,
                        // decoration and alignment all have a say in where the style puts the
                        // check box. Leaving one out can move the measured rectangle off the box.
                        option.rect = cell;
                        option.font = view->font();
                        option.fontMetrics = view->fontMetrics();
                        option.features = QStyleOptionViewItem::HasCheckIndicator;
                        option.checkState = static_cast<Qt::CheckState>(checkState.toInt());
                        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                        if (!text.isEmpty()) {
                            option.features |= QStyleOptionViewItem::HasDisplay;
                            option.text = text;
                        }
                        if (index.data(Qt::DecorationRole).isValid()) {
                            option.features |= QStyleOptionViewItem::HasDecoration;
                            option.decorationSize = view->iconSize().isValid()
                                                        ? view->iconSize()
                                                        : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                                view->style()->pixelMetric(QStyle::PM_SmallIconSize));
                        }
                        const QRect box =
                            view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
                        if (CheckBoundary(pWidget, name, QStringLiteral("box"),
                                          box.translated(viewportOrigin) & shown))
                            ++m_controls;
                    }
                    // The decoration is taken from the model and judged against the cell behind
                    // it; a cell may have a picture and no text, so this comes before the test for
                    // empty text.
                    const QImage decoration = Decoration(index.data(Qt::DecorationRole), view->iconSize());
                    if (!decoration.isNull())
                        CheckPicture(pWidget, name, decoration, cell.translated(viewportOrigin) & shown);
                    if (text.isEmpty())
                        continue;
                    const auto *list = qobject_cast<QListView *>(view);
                    const bool iconMode = list != nullptr && list->viewMode() == QListView::IconMode;
                    // In icon mode the text stands under the icon, so the top moves down. In the
                    // other modes the icon and then the check box stand before the text, and the
                    // left side moves past each one that is there.
                    if (iconMode)
                        cell.setTop(cell.top() + view->iconSize().height());
                    else if (index.data(Qt::DecorationRole).isValid())
                        cell.setLeft(cell.left() + view->iconSize().width() + 4);
                    if (index.data(Qt::CheckStateRole).isValid())
                        cell.setLeft(cell.left() +
                                     view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4);
                    // The model's own alignment comes first; without one the text is centred under
                    // an icon or placed at the left, centred in height.
                    const QVariant align = index.data(Qt::TextAlignmentRole);
                    const Qt::Alignment alignment = align.isValid() ? Qt::Alignment(align.toInt())
                                                    : iconMode    ? Qt::AlignHCenter | Qt::AlignTop
                                                                  : Qt::AlignLeft | Qt::AlignVCenter;
                    const QVariant font = index.data(Qt::FontRole);
                    // Takes 3 px off each side, the room an item leaves around its text. A cell of
                    // 100 px has 94 px of room, so a text of 120 px exceeds 94 + 2 and is reported
                    // with 94 / 120 = 0.78.
                    const QRect room = cell.adjusted(3, 0, -3, 0);
                    const QRect area = TextRect(view, font.isValid() ? font.value<QFont>() : view->font(), room,
                                                alignment, text);
                    CheckText(pWidget, name, area.translated(viewportOrigin) & shown);
                    // A one-line cell narrower than its text shows it elided.
                    if (!iconMode && !text.contains(QLatin1Char('\n')) && area.width() > room.width() + 2 &&
                        (area.translated(viewportOrigin) & shown).isValid())
                        m_findings.push_back({m_window, Name(pWidget) + QLatin1Char(' ') + name, QStringLiteral("cut"),
                                              QColor(), QColor(), double(room.width()) / area.width()});
                }
        };
        // Starts at the view's root index, not the model's, so a view that shows one branch is
        // checked for that branch.
        cells(view->rootIndex(), 0);
        return;
    }
    if (auto *text = qobject_cast<QTextEdit *>(pWidget)) {
        // The text is measured as one region, the whole viewport, with no search for single lines.
        // An empty editor is left out, as its one flat colour would count as text without
        // contrast.
        if (!text->toPlainText().trimmed().isEmpty())
            CheckText(pWidget, QString(),
                      QRect(toImage(text->viewport(), QPoint(0, 0)), text->viewport()->size()) & visible);
        return;
    }
    // A widget of none of these types ends here unmeasured; what it contains is visited by
    // CheckTree in its own right.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(pWidget)) {
        if (!plain->toPlainText().trimmed().isEmpty())
            CheckText(pWidget, QString(),
                      QRect(toImage(plain->viewport(), QPoint(0, 0)), plain->viewport()->size()) & visible);
    }
}

// Measures one text in a rectangle of the picture, counts it, and reports it when its contrast is
// under kTextRatio. strPart names the entry, tab or cell in a widget with several texts. The
// colours are returned whether it passed or not, because the menu branch compares them between
// entries.
RegionColours CReadabilityCheck::CheckText(QWidget *pWidget, const QString &strPart, const QRect &region)
{
    const RegionColours colours = MeasureRegion(m_image, region);
    if (!colours.valid)
        return colours; // nothing of it is on the screen
    ++m_texts;
    const double ratio = ContrastRatio(colours.farthest, colours.background);
    if (ratio >= kTextRatio)
        return colours;
    const QString object = strPart.isEmpty() ? Name(pWidget) : Name(pWidget) + QLatin1Char(' ') + strPart;
    m_findings.push_back({m_window, object, QStringLiteral("text"), colours.farthest, colours.background, ratio});
    return colours;
}

void CReadabilityCheck::CheckArrow(QWidget *pWidget, const QString &strPart, const QRect &button, bool bEnabled)
{
    // Inside the button's edges: its face and the arrow drawn on it. A
    // button too small to hold an arrow holds none.
    if (button.width() < 4 || button.height() < 4)
        return;
    // Counted before measuring, since the button is there whether an arrow can be made out on it
    // or not.
    ++m_controls;
    const QRect inner = button.adjusted(2, 2, -2, -2);
    const RegionColours colours = MeasureRegion(m_image, inner);
    // A face with no arrow on it is one flat colour and gives a ratio of 1. Too small a region
    // gets the same value, so it is reported and not passed over.
    const double ratio = colours.valid ? ContrastRatio(colours.farthest, colours.background) : 1.0;
    if (ratio >= (bEnabled ? kControlRatio : kGreyedArrowRatio))
        return;
    m_findings.push_back({m_window, Name(pWidget) + QLatin1Char(' ') + strPart, QStringLiteral("arrow"),
                          colours.farthest, colours.background, ratio});
}

void CReadabilityCheck::CheckCaptions(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage)
{
    // A caption ("Nick Name:") is read apart from the field or value to its
    // right only with some room between them; so is a field from the button
    // beside it ("Online Device"), which touching it reads as part of it.
    struct Box
    {
        QWidget *widget;
        QRect rect; // its text, or the field or button, in the picture
    };
    // Two pairs are compared in the end: captions with neighbours (labels, fields and scroll
    // areas), and fields with push buttons. A widget may be in two lists, as a label ending in a
    // colon is both a caption and a neighbour.
    std::vector<Box> captions, neighbours, fields, buttons;
    QList<QWidget *> widgets = pRoot->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->window() != pRoot->window() || !widget->isVisibleTo(pRoot))
            continue;
        const QPoint origin = toImage(widget, QPoint(0, 0));
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            const QString text = label->text().trimmed();
            if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
                continue;
            const QRect area = label->contentsRect().adjusted(label->margin() + label->indent(), label->margin(),
                                                              -label->margin(), -label->margin());
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            // Text that is rich or wrapped has no one-line rectangle to compute, so the label's
            // whole inner area stands for it.
            const QRect textRect = rich || label->wordWrap()
                                       ? area
                                       : TextRect(label, label->font(), area, label->alignment(), text);
            neighbours.push_back({widget, textRect.translated(origin)});
            if (!rich && !label->wordWrap() && text.endsWith(QLatin1Char(':')))
                captions.push_back({widget, textRect.translated(origin)});
        } else if (qobject_cast<QLineEdit *>(widget) != nullptr || qobject_cast<QComboBox *>(widget) != nullptr ||
                   qobject_cast<QAbstractSpinBox *>(widget) != nullptr ||
                   qobject_cast<QAbstractScrollArea *>(widget) != nullptr) {
            // The spin box stands for the field it holds; taking both would list the same place
            // twice.
            if (qobject_cast<QLineEdit *>(widget) != nullptr && qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
                continue; // a spin box's own field
            neighbours.push_back({widget, QRect(origin, widget->size())});
            // Scroll areas such as lists and editors count as something a caption may touch, but
            // the gap from them to a button is not checked.
            if (qobject_cast<QAbstractScrollArea *>(widget) == nullptr)
                fields.push_back(neighbours.back());
        } else if (qobject_cast<QPushButton *>(widget) != nullptr) {
            buttons.push_back({widget, QRect(origin, widget->size())});
        }
    }
    // The nearest of the others to the right of the box, on its line, at
    // least kCaptionGap pixels from it.
    const auto apart = [this](const Box &box, const std::vector<Box> &others) {
        const Box *nearest = nullptr;
        for (const Box &other : others) {
            // A container overlaps what it holds and is no neighbour of it. The rest must begin at
            // the box's right edge or beyond, with a pixel of overlap allowed: for a box ending at
            // x 99, a neighbour may start at 98 or later.
            if (other.widget == box.widget || other.widget->isAncestorOf(box.widget) ||
                box.widget->isAncestorOf(other.widget) || other.rect.left() < box.rect.right() - 1)
                continue;
            const int overlap = std::min(box.rect.bottom(), other.rect.bottom()) -
                                std::max(box.rect.top(), other.rect.top());
            // The two must share at least half of the box's height, about 10 px for a box of 20
            // px, or they belong to different lines. No overlap gives a negative number and fails
            // the test as well.
            if (overlap < box.rect.height() / 2)
                continue; // not on the box's line
            if (nearest == nullptr || other.rect.left() < nearest->rect.left())
                nearest = &other;
        }
        if (nearest == nullptr)
            return;
        // right() is the last pixel inside the rectangle, hence the 1: a box ending at x 99 and a
        // neighbour starting at 104 have 4 free pixels between them. Overlapping ones give a
        // negative gap and are reported too.
        const int gap = nearest->rect.left() - box.rect.right() - 1;
        if (gap < kCaptionGap)
            m_findings.push_back({m_window, Name(box.widget) + QStringLiteral(" touches ") + Name(nearest->widget),
                                  QStringLiteral("touch"), QColor(), QColor(), double(gap)});
    };
    for (const Box &caption : captions)
        apart(caption, neighbours);
    for (const Box &field : fields)
        apart(field, buttons);
}

namespace {

// Whether the layout, or one nested in it, places the widget.
bool Places(const QLayout *layout, const QWidget *widget)
{
    // The test for null lets callers pass the layout of a widget that has none, and ends the
    // recursion at items that are widgets or spacers, whose layout() is null.
    for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || Places(item->layout(), widget))
            return true;
    }
    return false;
}

// Whether a paints over b: at their nearest common ancestor, the child that
// holds a comes later (is raised above) the one that holds b.
bool PaintedOver(QWidget *a, QWidget *b)
{
    for (QWidget *branchA = a; branchA->parentWidget() != nullptr; branchA = branchA->parentWidget()) {
        QWidget *common = branchA->parentWidget();
        // Climbs from a until the parent also holds b; that parent is the nearest common ancestor,
        // and branchA is then its child on the side of a.
        if (!common->isAncestorOf(b))
            continue;
        QWidget *branchB = b;
        // Ends without a test for null, because common is known to be an ancestor of b.
        while (branchB->parentWidget() != common)
            branchB = branchB->parentWidget();
        const QObjectList &children = common->children();
        // Qt paints siblings in the order of the child list, and raising a widget moves it to the
        // end: index 5 lies over index 2.
        return children.indexOf(branchA) > children.indexOf(branchB);
    }
    return false;
}

} // namespace

void CReadabilityCheck::CheckCovered(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage)
{
    // What is typed into a field is read only where nothing else is drawn
    // over it. A layout keeps its widgets apart; what a widget lays over
    // the field is a widget placed by hand (a tip, a floating panel) and
    // stacked above it. It covers the field where the window's pixels
    // change when it is made transparent (neither hidden nor moved: its
    // focus and the layouts stay as they are).
    QList<QWidget *> fields, placed;
    for (QWidget *widget : pRoot->findChildren<QWidget *>()) {
        if (widget->window() != pRoot->window() || !widget->isVisibleTo(pRoot))
            continue;
        if (qobject_cast<QLineEdit *>(widget) != nullptr || qobject_cast<QComboBox *>(widget) != nullptr ||
            qobject_cast<QAbstractSpinBox *>(widget) != nullptr || qobject_cast<QTextEdit *>(widget) != nullptr ||
            qobject_cast<QPlainTextEdit *>(widget) != nullptr) {
            // The line edit inside a spin box or drop-down is not taken as a field, since the
            // widget around it is already in the list.
            if (qobject_cast<QLineEdit *>(widget) == nullptr ||
                (qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) == nullptr &&
                 qobject_cast<QComboBox *>(widget->parentWidget()) == nullptr))
                fields << widget;
        }
        QWidget *parent = widget->parentWidget();
        // A widget with a graphics effect of its own is left out: the test below sets an effect
        // and then removes it, and setting one deletes the effect that was there before.
        if (parent != nullptr && !Places(parent->layout(), widget) && widget->graphicsEffect() == nullptr)
            placed << widget;
    }
    // A placed widget inside another is seen with it.
    const QList<QWidget *> all = placed;
    // Goes over the copy while entries are taken out of placed, so removing one does not upset the
    // loops. What remains are the outermost placed widgets, so a panel is reported once and not
    // again for each widget in it.
    for (QWidget *widget : all)
        for (QWidget *other : all)
            if (other != widget && other->isAncestorOf(widget)) {
                placed.removeOne(widget);
                break;
            }
    // The part of a widget that its ancestors and the picture leave in sight, worked out as in
    // CheckTree.
    const auto shown = [&](QWidget *widget) {
        QRect rect(toImage(widget, QPoint(0, 0)), widget->size());
        for (QWidget *a = widget; a != pRoot && rect.isValid();) {
            a = a->parentWidget();
            rect &= QRect(toImage(a, QPoint(0, 0)), a->size());
        }
        return rect & m_image.rect();
    };
    for (QWidget *field : fields) {
        const QRect area = shown(field);
        if (!area.isValid())
            continue;
        for (QWidget *over : placed) {
            // A field's inner widgets, such as an editor's viewport, are placed without a layout
            // too, but they are the field and do not cover it. A panel that holds the field is its
            // background.
            if (over == field || over->isAncestorOf(field) || field->isAncestorOf(over))
                continue;
            const QRect both = area & shown(over);
            // These two tests come first because they are cheap, while each pair that passes them
            // costs two more renderings of the window.
            if (!both.isValid() || !PaintedOver(over, field))
                continue;
            // Grabbed afresh and not cut from m_image, so that both pictures come about the same
            // way and differ only by the widget made transparent.
            const QImage with = pRoot->grab(both).toImage().convertToFormat(QImage::Format_RGB32);
            auto *clear = new QGraphicsOpacityEffect;
            clear->setOpacity(0);
            over->setGraphicsEffect(clear);
            const QImage without = pRoot->grab(both).toImage().convertToFormat(QImage::Format_RGB32);
            // The widget owns the effect it was given, so this deletes the object made above and
            // lets the widget be drawn as before. It must happen before the next pair is tested,
            // or the widget would be missing from that grab.
            over->setGraphicsEffect(nullptr);
            int hidden = 0;
            // Pixels are compared only if both pictures have the same size, so that no position
            // outside the second one is read.
            for (int y = 0; y < with.height() && with.size() == without.size(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    hidden += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
            // A single changed pixel is enough for a finding; a widget that is transparent over
            // the field changes none. The share is of the field's part in sight: 1200 changed
            // pixels in a field of 200 by 24 px give 1200 / 4800 = 0.25.
            if (hidden > 0)
                m_findings.push_back({m_window, Name(over) + QStringLiteral(" over ") + Name(field),
                                      QStringLiteral("over"), QColor(), QColor(),
                                      double(hidden) / (area.width() * area.height())});
        }
    }
}

// Compares a picture with what is behind it and reports it when even its most distinct colour
// stays under kPictureRatio. The region is where the widget or cell shows, in picture coordinates,
// and serves to find the colour behind.
void CReadabilityCheck::CheckPicture(QWidget *pWidget, const QString &strPart, const QImage &picture,
                                     const QRect &region)
{
    // What the picture is drawn on: the colour that covers most of its
    // widget or cell (the panel, the button's face; the picture's own face
    // where it fills them). The picture's colours come from the picture
    // itself, laid over that, so its place within them does not matter.
    if (picture.isNull() || region.width() * region.height() < 4)
        return;
    const QColor behind = Dominant(m_image, region, nullptr);
    if (!behind.isValid())
        return;
    // This format keeps colours not multiplied by alpha, which the blending below counts on, as it
    // does the multiplying itself.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    // A picture with no transparent pixel is a photograph, a video frame or
    // a coloured marker: it is not a glyph drawn on what is behind it.
    bool opaque = true;
    for (int y = 0; opaque && y < pixels.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; opaque && x < pixels.width(); ++x)
            opaque = qAlpha(line[x]) == 255;
    }
    if (opaque)
        return;
    const double background = RelativeLuminance(behind);
    double distance = -1;
    QColor farthest;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha < 128)
                continue; // the edges of a smoothed glyph
            // Lays the pixel over the colour behind as the painter would: black with alpha 128
            // over white gives (0 * 128 + 255 * 127) / 255 = 127. Judging the picture's raw colour
            // would make a half transparent glyph look stronger than it is drawn.
            const auto over = [&](int channel, int under) { return (channel * alpha + under * (255 - alpha)) / 255; };
            const QColor colour(over(qRed(line[x]), behind.red()), over(qGreen(line[x]), behind.green()),
                                over(qBlue(line[x]), behind.blue()));
            const double d = std::fabs(RelativeLuminance(colour) - background);
            if (d > distance) {
                distance = d;
                farthest = colour;
            }
        }
    }
    if (!farthest.isValid())
        return; // nothing of it is drawn
    ++m_pictures;
    const double ratio = ContrastRatio(farthest, behind);
    if (ratio >= kPictureRatio)
        return;
    const QString object = strPart.isEmpty() ? Name(pWidget) : Name(pWidget) + QLatin1Char(' ') + strPart;
    m_findings.push_back({m_window, object, QStringLiteral("picture"), farthest, behind, ratio});
}

// Judges a push button by its face or outline against what surrounds it, and counts it if there
// was enough in sight to judge.
void CReadabilityCheck::CheckButton(QWidget *pWidget, const QRect &inImage, const QRect &visible)
{
    // What is around the button leaves out the push buttons beside it (a
    // row of buttons reads as one).
    QList<QRect> others;
    // The siblings' positions are relative to the parent. The difference between the button's
    // place in the picture and its place in the parent moves them over: a button at (10, 5) drawn
    // at (110, 45) gives a shift of (100, 40).
    if (QWidget *parent = pWidget->parentWidget())
        for (QPushButton *other : parent->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (other != pWidget && other->isVisible())
                others << other->geometry().translated(inImage.topLeft() - pWidget->pos());
    // A button cut by its parent is judged by what shows of it.
    if (CheckBoundary(pWidget, QString(), QStringLiteral("button"), visible, others))
        ++m_buttons;
}

// Reports a control when neither its face nor its outline stands out enough from what surrounds
// it. The return value says whether it could be judged at all, not whether it passed, and callers
// use it to count what was checked. strWhat chooses the limit and the way the outline is found,
// and ends up as the kind of the finding.
bool CReadabilityCheck::CheckBoundary(QWidget *pWidget, const QString &strPart, const QString &strWhat,
                                      const QRect &shown, const QList<QRect> &others)
{
    if (shown.width() < 8 || shown.height() < 8)
        return false; // too little of it shows to have a face
    // What is around the control: a band a few pixels outside it, within
    // the view it is scrolled in (a control cut by the view's edge does not
    // stand on the view's scroll bar or frame beyond it).
    const QRect inner = shown.adjusted(-2, -2, 2, 2);
    // The samples come from a ring 3 px wide that begins 2 px outside the control, so a soft edge
    // does not count as surroundings. Its most frequent colour is taken, which a neighbouring text
    // or line seldom changes.
    const QColor around = Dominant(m_image, shown.adjusted(-5, -5, 5, 5), [&](int x, int y) {
        if (inner.contains(x, y) || !m_view.contains(x, y))
            return false;
        for (const QRect &other : others)
            if (other.contains(x, y))
                return false;
        return true;
    });
    // Where the ring lies wholly outside the view or on neighbouring buttons, there is nothing to
    // compare with and the control is not counted.
    if (!around.isValid())
        return false;
    // Taken 3 px inside the edge, so that a border does not count as face. Since at least 8 px
    // show each way, an area of 2 by 2 px is left at the least.
    const QColor face = Dominant(m_image, shown.adjusted(3, 3, -3, -3), nullptr);
    const QRect edge = shown;
    // The sides without their rounded corners.
    const auto onEdge = [&](int x, int y) {
        const bool side = x == edge.left() || x == edge.right();
        const bool end = y == edge.top() || y == edge.bottom();
        // Leaves out three pixels at both ends of each side, where a rounded corner would show the
        // panel's colour in place of the outline's.
        return (side && y > edge.top() + 2 && y < edge.bottom() - 2) ||
               (end && x > edge.left() + 2 && x < edge.right() - 2);
    };
    QColor outline;
    if (strWhat == QLatin1String("box")) {
        // A box or circle this small is drawn smoothed: its outline is
        // the edge's colour farthest from what is around it.
        const double background = RelativeLuminance(around);
        double distance = -1;
        const QRect r = edge & m_image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!onEdge(x, y))
                    continue;
                const QColor colour = m_image.pixelColor(x, y);
                const double d = std::fabs(RelativeLuminance(colour) - background);
                if (d > distance) {
                    distance = d;
                    outline = colour;
                }
            }
    } else {
        // On larger controls the outline is the colour most of the edge has, so a few odd pixels
        // do not decide.
        outline = Dominant(m_image, edge, onEdge);
    }
    const double byFace = ContrastRatio(face, around);
    // Without an outline colour the value is 1, no contrast at all, and the face alone decides.
    const double byOutline = outline.isValid() ? ContrastRatio(outline, around) : 1.0;
    const double needed = strWhat == QLatin1String("button") ? kButtonRatio : kControlRatio;
    // One of the two is enough: a button in the panel's colour passes by its outline, and one
    // without an outline by its face.
    if (std::max(byFace, byOutline) >= needed)
        return true;
    const QString object = strPart.isEmpty() ? Name(pWidget) : Name(pWidget) + QLatin1Char(' ') + strPart;
    // Reports the one that came closer to passing: with 1.2 for the face and 2.1 for the outline,
    // both too low, the outline's colour and 2.1 are given.
    m_findings.push_back({m_window, object, strWhat, byFace >= byOutline ? face : outline, around,
                          std::max(byFace, byOutline)});
    return true;
}

// Judges a mark that a label's style sheet draws. There is no pixmap to ask for, so its colours
// are read from the window's picture and compared with a ring around the label.
void CReadabilityCheck::CheckMark(QWidget *pWidget, const QRect &shown)
{
    // The mark's colour farthest from the panel around it.
    if (shown.width() * shown.height() < 4)
        return;
    // The ring starts 1 px outside the label and is 3 px wide; what the label itself draws must
    // not count as its surroundings.
    const QRect inner = shown.adjusted(-1, -1, 1, 1);
    const QColor around = Dominant(m_image, shown.adjusted(-4, -4, 4, 4),
                                   [&](int x, int y) { return !inner.contains(x, y); });
    if (!around.isValid())
        return;
    const double background = RelativeLuminance(around);
    double distance = -1;
    QColor farthest;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x) {
            // No bounds test is needed here, because the rectangle was cut to the visible part of
            // the label, which lies within the picture.
            const QColor colour = m_image.pixelColor(x, y);
            const double d = std::fabs(RelativeLuminance(colour) - background);
            if (d > distance) {
                distance = d;
                farthest = colour;
            }
        }
    ++m_controls;
    // If the style sheet's picture is not drawn, the label shows the panel's colour throughout and
    // the ratio is about 1, so the missing mark is reported.
    const double ratio = ContrastRatio(farthest, around);
    if (ratio >= kControlRatio)
        return;
    m_findings.push_back({m_window, Name(pWidget), QStringLiteral("mark"), farthest, around, ratio});
}

// Compares the most frequent colour of each checked entry's row with that of the menu as a whole.
// The 3 px taken off the menu's sides keep its frame out of the body colour.
void CReadabilityCheck::CheckMenuBands(QMenu *pMenu, const QRect &inImage, const QRect &visible)
{
    // A checked entry marked by a band of its own colour (not a check
    // mark) shows that band against the menu's body.
    const QColor body = Dominant(m_image, inImage.adjusted(3, 3, -3, -3) & visible, nullptr);
    if (!body.isValid())
        return;
    for (QAction *action : pMenu->actions()) {
        if (!action->isCheckable() || !action->isChecked() || !action->isVisible() || action->isSeparator() ||
            action == pMenu->activeAction())
            continue;
        const QRect row = pMenu->actionGeometry(action).translated(inImage.topLeft()) & visible;
        const QColor band = Dominant(m_image, row, nullptr);
        // A row in the body's own colour has no band; such an entry is marked in another way and
        // is not counted here. An invalid colour means that the row is out of sight.
        if (!band.isValid() || band == body)
            continue;
        // Counted once a band has been found, whether or not it stands out enough.
        ++m_controls;
        const double ratio = ContrastRatio(band, body);
        if (ratio < kControlRatio)
            m_findings.push_back({m_window, Name(pMenu) + QStringLiteral(" entry ") + Plain(action->text()),
                                  QStringLiteral("band"), band, body, ratio});
    }
}

} // namespace test
} // namespace Talvix
