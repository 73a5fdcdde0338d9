// Build tool: renders the program's pictures that come from the icon sets
// installed on the build machine. Usage:
//   talvix_iconset <table> <icons folder> <flags folder> <output folder>
// Each line of the table (blank lines and lines starting with '#' aside):
//   <resource path> <source> <width>x<height> [look] [option ...]
// source: "<theme>/<category>/<size>/<icon name>" under the icons folder
// (an SVG), "flag/<country code>" under the flags folder (a PNG), or
// "text/<words>" (words joined by '_', drawn by this tool where no set has a
// fitting picture), or "none" (a face only).
// looks, any of: hover (on a light rounded face), selected (on the
// selection's blue face, dark enough for a white glyph and to stand out on a
// light panel), outline (a rounded frame in the icon's colour), disabled (grey and
// faint), disc (on a round face of the selection's blue), ring (on a white
// round face ringed in the icon's colour), bar (a bar 3 pixels high across the
// middle, in the icon's colour); none of them: the icon alone.
// options: colour=#rrggbb (the icon's own colour, for monochrome icons),
// pad=<pixels> (kept free on every side), fit (the icon's drawn part, not
// its whole canvas, fills the box: a small mark from a roomy icon).
// The picture of <resource path> ":/A/B.png" is written to
// <output folder>/A/B.png. Exit status 0, or 1 with the failing line named.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

struct Entry
{
    int line = 0;
    QString resource;
    QString source;
    QSize size;
    QStringList looks;
    QString colour;
    int pad = 0;
    bool fit = false;
};

bool Fail(const Entry &entry, const QString &why)
{
    std::fprintf(stderr, "talvix_iconset: line %d (%s): %s\n", entry.line, qPrintable(entry.resource),
                 qPrintable(why));
    return false;
}

bool Parse(const QString &text, int line, Entry &entry)
{
    entry.line = line;
    // The resource path may hold a blank; the source and the size follow it.
    static const QRegularExpression form(QStringLiteral("^(:/.+\\.png) (\\S+) (\\d+)x(\\d+)((?: \\S+)*)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        entry.resource = text;
        return Fail(entry, QStringLiteral("needs a resource path, a source and a size"));
    }
    entry.resource = match.captured(1);
    entry.source = match.captured(2);
    entry.size = QSize(match.captured(3).toInt(), match.captured(4).toInt());
    if (entry.size.isEmpty())
        return Fail(entry, QStringLiteral("bad size"));
    const QStringList fields = match.captured(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < fields.size(); ++i) {
        const QString &f = fields[i];
        if (f.startsWith(QLatin1String("colour=")))
            entry.colour = f.mid(7);
        else if (f.startsWith(QLatin1String("pad=")))
            entry.pad = f.mid(4).toInt();
        else if (f == QLatin1String("fit"))
            entry.fit = true;
        else if (f == QLatin1String("hover") || f == QLatin1String("selected") || f == QLatin1String("outline") ||
                 f == QLatin1String("disabled") || f == QLatin1String("disc") || f == QLatin1String("ring") ||
                 f == QLatin1String("bar"))
            entry.looks << f;
        else
            return Fail(entry, QStringLiteral("unknown option ") + f);
    }
    if (!entry.resource.startsWith(QLatin1String(":/")) || entry.resource.contains(QLatin1String("..")))
        return Fail(entry, QStringLiteral("a resource path starts with :/ and has no .."));
    return true;
}

// A monochrome icon of the set draws with currentColor, or with one fixed
// fill (a red record dot), given as an attribute or in its style; its
// colour is set here.
QByteArray Recoloured(QByteArray svg, const QString &colour)
{
    if (colour.isEmpty())
        return svg;
    if (svg.contains("currentColor"))
        return svg.replace("currentColor", colour.toLatin1());
    static const QRegularExpression fill(QStringLiteral("fill=\"#[0-9a-fA-F]{3,6}\""));
    QString text = QString::fromUtf8(svg);
    if (text.contains(fill))
        return text.replace(fill, QStringLiteral("fill=\"%1\"").arg(colour)).toUtf8();
    static const QRegularExpression styled(QStringLiteral("fill:#[0-9a-fA-F]{3,6}"));
    return text.replace(styled, QStringLiteral("fill:%1").arg(colour)).toUtf8();
}

// The part of the icon's view box that it draws on.
QRectF DrawnPart(QSvgRenderer &svg)
{
    const QRectF view = svg.viewBoxF();
    const int scale = 16;
    QImage probe((view.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull())
        return view;
    probe.fill(Qt::transparent);
    {
        QPainter painter(&probe);
        svg.render(&painter, QRectF(probe.rect()));
    }
    int left = probe.width(), top = probe.height(), right = -1, bottom = -1;
    for (int y = 0; y < probe.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
        for (int x = 0; x < probe.width(); ++x)
            if (qAlpha(row[x]) > 0) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    if (right < left)
        return view;
    return QRectF(view.x() + qreal(left) / scale, view.y() + qreal(top) / scale, qreal(right - left + 1) / scale,
                  qreal(bottom - top + 1) / scale);
}

QImage Icon(const Entry &entry, const QString &iconsFolder, const QString &flagsFolder, const QSize &box)
{
    const int slash = entry.source.indexOf(QLatin1Char('/'));
    const QString kind = entry.source.left(slash);
    const QString rest = entry.source.mid(slash + 1);
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (entry.source == QLatin1String("none"))
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (kind == QLatin1String("flag")) {
        const QImage flag(flagsFolder + QLatin1Char('/') + rest + QStringLiteral(".png"));
        if (flag.isNull())
            return QImage();
        // Whole multiples keep the flags' pixels sharp.
        const int scale = qMax(1, qMin(box.width() / flag.width(), box.height() / flag.height()));
        const QImage big = flag.scaled(flag.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
        painter.drawImage((box.width() - big.width()) / 2, (box.height() - big.height()) / 2, big);
        return image;
    }
    if (kind == QLatin1String("text")) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(qMax(6, box.height() * 11 / 20));
        painter.setFont(font);
        painter.setPen(QColor(entry.colour.isEmpty() ? QStringLiteral("#232629") : entry.colour));
        painter.drawText(QRect(QPoint(0, 0), box), Qt::AlignCenter, QString(rest).replace(QLatin1Char('_'), QLatin1Char(' ')));
        return image;
    }
    QFile file(iconsFolder + QLatin1Char('/') + entry.source + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QSvgRenderer svg(Recoloured(file.readAll(), entry.colour));
    if (!svg.isValid())
        return QImage();
    if (entry.fit)
        svg.setViewBox(DrawnPart(svg));
    QSizeF size = entry.fit ? svg.viewBoxF().size() : QSizeF(svg.defaultSize());
    size.scale(box, Qt::KeepAspectRatio);
    svg.render(&painter, QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size));
    return image;
}

QImage Picture(const Entry &entry, const QString &iconsFolder, const QString &flagsFolder)
{
    const QSize box = entry.size - QSize(2 * entry.pad, 2 * entry.pad);
    if (box.isEmpty())
        return QImage();
    QImage icon = Icon(entry, iconsFolder, flagsFolder, box);
    if (icon.isNull())
        return QImage();
    QImage picture(entry.size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(entry.size.width(), entry.size.height()) / 6.0;
    const QColor accent(61, 174, 233);
    const QColor selection(0x1d, 0x63, 0x99); // the style's selection: 6.4:1 with white
    if (entry.looks.contains(QLatin1String("disabled"))) {
        // Grey, by luminance, and faint.
        for (int y = 0; y < icon.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb p = row[x];
                const int grey = qMin(qGray(p), qAlpha(p));
                row[x] = qRgba(grey, grey, grey, qAlpha(p));
            }
        }
        painter.setOpacity(0.4);
    }
    if (entry.looks.contains(QLatin1String("selected"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(selection);
        painter.drawRoundedRect(face, radius, radius);
    } else if (entry.looks.contains(QLatin1String("hover"))) {
        painter.setPen(accent);
        painter.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 60));
        painter.drawRoundedRect(face, radius, radius);
    } else if (entry.looks.contains(QLatin1String("outline"))) {
        painter.setPen(QColor(entry.colour.isEmpty() ? QStringLiteral("#7f8c8d") : entry.colour));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face, radius, radius);
    }
    const QColor own(entry.colour.isEmpty() ? QStringLiteral("#232629") : entry.colour);
    const qreal diameter = qMin(entry.size.width(), entry.size.height()) - 1.5;
    const QRectF round(QPointF((entry.size.width() - diameter) / 2, (entry.size.height() - diameter) / 2),
                       QSizeF(diameter, diameter));
    if (entry.looks.contains(QLatin1String("disc"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(selection);
        painter.drawEllipse(round);
    } else if (entry.looks.contains(QLatin1String("ring"))) {
        painter.setPen(QPen(own, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(round);
    } else if (entry.looks.contains(QLatin1String("bar"))) {
        painter.fillRect(QRect(0, (entry.size.height() - 3) / 2, entry.size.width(), 3), own);
    }
    painter.drawImage(entry.pad, entry.pad, icon);
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    // No window system is needed; fonts come from fontconfig.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: talvix_iconset <table> <icons folder> <flags folder> <output folder>\n");
        return 2;
    }
    const QString iconsFolder = QString::fromLocal8Bit(argv[2]);
    const QString flagsFolder = QString::fromLocal8Bit(argv[3]);
    const QString outFolder = QString::fromLocal8Bit(argv[4]);
    QFile table(QString::fromLocal8Bit(argv[1]));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "talvix_iconset: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextStream in(&table);
    int line = 0;
    bool ok = true;
    while (!in.atEnd()) {
        const QString text = in.readLine().trimmed();
        ++line;
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        Entry entry;
        if (!Parse(text, line, entry)) {
            ok = false;
            continue;
        }
        const QImage picture = Picture(entry, iconsFolder, flagsFolder);
        if (picture.isNull()) {
            ok = Fail(entry, QStringLiteral("source ") + entry.source + QStringLiteral(" cannot be drawn"));
            continue;
        }
        const QString target = outFolder + QLatin1Char('/') + entry.resource.mid(2);
        QDir().mkpath(QFileInfo(target).path());
        if (!picture.save(target, "PNG"))
            ok = Fail(entry, QStringLiteral("cannot write ") + target);
    }
    return ok ? 0 : 1;
}
