#pragma once
// The readability check of a rendered window: every visible text against
// what is behind it (at least 4.5:1), every picture of a button, label or
// list item against what it is drawn on and every enabled push button's face
// or outline against what is around it (both at least 3:1, WCAG's rule for
// graphics), in WCAG 2.1 contrast ratios measured on the window's pixels.
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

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
    QString what;    // "text", "picture", "button", "cut" (a button's, label's, column title's or cell's
                     // text wider than the room it is given) or "touch" (a caption closer to its field
                     // than kCaptionGap; object names both, ratio is the gap in pixels) or "tight" (a
                     // push button's text closer to its edges than kButtonPadding; ratio in pixels)
    QColor colour;   // the text, the picture's colour farthest from what is behind it, or the
                     // button's face or outline
    QColor behind;   // what is behind the text or picture, or around the button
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
    static constexpr int kCaptionGap = 4;
    static constexpr int kButtonPadding = 5;

    // Renders the top-level window and checks it; the findings name it
    // strWindow. Widgets shown inside graphics views are checked where the
    // view shows them.
    std::vector<ReadabilityFinding> Check(QWidget *pWindow, const QString &strWindow);
    // How many texts, pictures and buttons the last check measured.
    int Texts() const { return m_texts; }
    int Pictures() const { return m_pictures; }
    int Buttons() const { return m_buttons; }
    // The last picture rendered.
    const QImage &Picture() const { return m_image; }

private:
    void CheckTree(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage, const QRect &clip);
    void CheckWidget(QWidget *pWidget, const QRect &inImage, const QRect &visible,
                     const std::function<QPoint(QWidget *, QPoint)> &toImage);
    void CheckText(QWidget *pWidget, const QString &strPart, const QRect &region);
    void CheckButton(QWidget *pWidget, const QRect &inImage, const QRect &visible);
    void CheckCaptions(QWidget *pRoot, const std::function<QPoint(QWidget *, QPoint)> &toImage);
    void CheckPicture(QWidget *pWidget, const QString &strPart, const QImage &picture, const QRect &region);

    QImage m_image;
    QString m_window;
    std::vector<ReadabilityFinding> m_findings;
    int m_texts = 0;
    int m_pictures = 0;
    int m_buttons = 0;
};

} // namespace test
} // namespace Talvix
