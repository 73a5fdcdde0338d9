#pragma once
// The readability check of a rendered window: every visible text against
// what is behind it (at least 4.5:1), every picture of a button, label or
// list item against what it is drawn on, every enabled push button's,
// field's, drop-down's and check box's face or outline against what is
// around it, every mark a style sheet draws on a label against what is
// around it, a menu's band for its checked entry against the menu and the
// arrow of a spin box's step button on its face (all at least 3:1, WCAG's
// rule for graphics and controls), in WCAG 2.1 contrast ratios measured on
// the window's pixels. A disabled menu entry reads too, yet its words stand
// apart from the enabled entries' (kDisabledApart); a label's text, active
// or not, fits its label; a caption keeps its room from its field and a
// field from the button beside it (kCaptionGap); nothing placed by hand (a
// tip) is drawn over a field.
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QMenu;
class QWidget;

namespace Talvix {
namespace test {

// WCAG 2.1 relative luminance and contrast ratio (1 to 21).
double RelativeLuminance(const QColor &colour);
double ContrastRatio(const QColor &a, const QColor &b);

struct ReadabilityFinding
{
    QString window;  // the name the test gave the window
    QString object;  // object name (or class) of the widget, with the item or entry
    QString what;    // "text", "picture", "button", "field" (a line edit, drop-down or spin box), "box" (a
                     // check box's or radio button's indicator, in a form, a list or a column title),
                     // "mark" (a picture a style sheet draws on a label), "band" (a menu's checked
                     // entry), "cut" (a button's, label's, column title's or cell's
                     // text wider than the room it is given) or "touch" (a caption closer to its field,
                     // or a field closer to the button beside it, than kCaptionGap; object names both,
                     // ratio is the gap in pixels) or "tight" (a
                     // push button's text closer to its edges than kButtonPadding; ratio in pixels),
                     // "lines" (a wrapped label's text taller than the label; ratio of the heights),
                     // "over" (a widget placed by hand drawn over a field; object names both, ratio is
                     // the share of the field it hides),
                     // "disabled" (a disabled menu entry drawn like an enabled one: colour its words,
                     // behind an enabled entry's, ratio between them) or "arrow" (a spin box's or
                     // calendar button without its arrow: colour the farthest on its face, behind)
    QColor colour;   // the text, the picture's or mark's colour farthest from what is behind it,
                     // the button's, field's or box's face or outline, or the band
    QColor behind;   // what is behind the text or picture, around the control or mark, or the
                     // menu's body
    double ratio = 0;
};

// One line per finding: window, object, both colours and the ratio.
std::string Describe(const std::vector<ReadabilityFinding> &findings);

// What one region of the picture shows: the colour that covers most of it
// (its background) and the one farthest from it in luminance (the text).
struct RegionColours
{
    QColor background;
    QColor farthest;
    bool valid = false;
};
RegionColours MeasureRegion(const QImage &image, const QRect &region);

class CReadabilityCheck
{
public:
    static constexpr double kTextRatio = 4.5;
    static constexpr double kButtonRatio = 3.0;
    static constexpr double kPictureRatio = 3.0;
    static constexpr double kControlRatio = 3.0;
    static constexpr int kCaptionGap = 4;
    static constexpr int kButtonPadding = 5;
    // A disabled menu entry's words against an enabled entry's.
    static constexpr double kDisabledApart = 1.5;
    // A disabled spin field's greyed arrows: seen, if not at 3:1.
    static constexpr double kGreyedArrowRatio = 2.0;

    // Renders the top-level window and checks it; the findings name it
    // strWindow. Widgets shown inside graphics views are checked where the
    // view shows them.
    std::vector<ReadabilityFinding> Check(QWidget *pWindow, const QString &strWindow);
    // How many texts, pictures, buttons and other controls (fields, boxes,
    // marks, bands) the last check measured.
    int Texts() const { return m_texts; }
    int Pictures() const { return m_pictures; }
    int Buttons() const { return m_buttons; }
    int Controls() const { return m_controls; }
    // The last picture rendered.
    const QImage &Picture() const { return m_image; }

private:
    void CheckTree(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage, const QRect &clip);
    void CheckWidget(QWidget *pWidget, const QRect &inImage, const QRect &visible,
                     const std::function<QPoint(QWidget *, QPoint)> &toImage);
    RegionColours CheckText(QWidget *pWidget, const QString &strPart, const QRect &region);
    // The arrow a spin box's step button or a calendar button shows on its
    // face (3:1, or kGreyedArrowRatio on a disabled field); a button whose
    // face shows nothing is found.
    void CheckArrow(QWidget *pWidget, const QString &strPart, const QRect &button, bool bEnabled);
    void CheckButton(QWidget *pWidget, const QRect &inImage, const QRect &visible);
    // A control's face or outline (the edge of the rectangle shown) against
    // what is around it; false when too little of it shows to be measured.
    bool CheckBoundary(QWidget *pWidget, const QString &strPart, const QString &strWhat, const QRect &shown,
                       const QList<QRect> &others = QList<QRect>());
    void CheckIndicators(QWidget *pWidget, const QRect &visible,
                         const std::function<QPoint(QWidget *, QPoint)> &toImage);
    void CheckMark(QWidget *pWidget, const QRect &shown);
    void CheckMenuBands(QMenu *pMenu, const QRect &inImage, const QRect &visible);
    void CheckCaptions(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage);
    // A widget placed by hand (not by a layout) and stacked above a field
    // that draws over it: what is typed there is hidden.
    void CheckCovered(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage);
    void CheckPicture(QWidget *pWidget, const QString &strPart, const QImage &picture, const QRect &region);

    QImage m_image;
    QString m_window;
    QRect m_view; // in the picture: the scrolled views the widget checked now lies in
    std::vector<ReadabilityFinding> m_findings;
    int m_texts = 0;
    int m_pictures = 0;
    int m_buttons = 0;
    int m_controls = 0;
};

} // namespace test
} // namespace Talvix
