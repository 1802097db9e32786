#include "overlay/watermark_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "overlay/font_resolution.h"
#include "overlay/overlay_errors.h"

namespace lumerith {

namespace {

// Outlines are taken at this many times the size and scaled down: at the
// watermark's own size the font engine fits stems to whole pixels, and each
// system's engine fits them differently (Windows' fully), so the same file
// would give different stamps; at the larger size that fitting is too small
// to show.
// Up to a size the font engines all handle (Windows' gives no outline at
// all for glyphs of some hundred thousand pixels); past some hundreds of
// pixels the fitting no longer shows anyway.
constexpr int OUTLINE_SCALE = 16;
constexpr int MAX_OUTLINE_PIXELS = 4096;

int outline_scale(int pixel_size) { return std::clamp(MAX_OUTLINE_PIXELS / std::max(pixel_size, 1), 1, OUTLINE_SCALE); }

struct OutlineFont {
    QRawFont font;
    int scale = 1;
};

std::optional<OutlineFont> load_font_file(const std::optional<std::string>& path, int pixel_size) {
    if (!path || pixel_size <= 0) return std::nullopt;
    const int scale = outline_scale(pixel_size);
    // Of a collection file QRawFont takes the first face.
    QRawFont font(QString::fromStdString(*path), static_cast<qreal>(pixel_size) * scale, QFont::PreferNoHinting);
    if (!font.isValid()) return std::nullopt;
    return OutlineFont{font, scale};
}

// The outline of the text with the left end of the ascender line at (0, 0),
// y growing downward. QRawFont draws only what the file holds (a missing
// glyph shows as the file's own missing-glyph shape).
QPainterPath text_outline(const OutlineFont& outline_font, const QString& text) {
    const QRawFont& font = outline_font.font;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QPainterPath path;
    QPointF pen(0, font.ascent());
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        if (i < advances.size()) pen += advances[i];
    }
    const qreal down = 1.0 / outline_font.scale;
    return QTransform::fromScale(down, down).map(path);
}

// The default font falls back to other installed fonts for characters it
// lacks, as the toolkit's text drawing does.
QPainterPath text_outline(const QFont& font, const QString& text) {
    QPainterPath path;
    path.addText(QPointF(0, QFontMetricsF(font).ascent()), font, text);
    return path;
}

}  // namespace

WatermarkImage create_watermark_image(const std::string& text, const std::string& font_family, int fontsize,
                                      int opacity, const SystemFonts& fonts) {
    if (text.empty()) throw std::invalid_argument(overlay_errors::WATERMARK_TEXT_EMPTY);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("drawing the watermark needs a QGuiApplication");

    const QString qtext = QString::fromStdString(text);
    WatermarkImage out;
    QPainterPath outline;
    if (auto font = load_font_file(resolve_font_path(font_family, fonts, text), fontsize)) {
        outline = text_outline(*font, qtext);
        out.font = WatermarkFontSource::family_file;
    } else if (auto arial = load_font_file(find_font_file("arial.ttf"), fontsize)) {
        outline = text_outline(*arial, qtext);
        out.font = WatermarkFontSource::arial;
    } else {
        // At the size asked for: the toolkit's own default size would turn
        // a 48-pixel watermark into a 12-pixel one.
        QFont font;
        if (fontsize > 0) font.setPixelSize(fontsize);
        outline = text_outline(font, qtext);
        out.font = WatermarkFontSource::default_font;
    }
    // Overlapping strokes are inked once.
    outline.setFillRule(Qt::WindingFill);

    // The ink box relative to the anchor, widened to whole pixels.
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!outline.isEmpty()) {
        const QRectF ink = outline.boundingRect();
        left = std::floor(ink.left());
        top = std::floor(ink.top());
        right = std::ceil(ink.right());
        bottom = std::ceil(ink.bottom());
    }
    const double width = right - left, height = bottom - top;
    if (width + 20 > 30000 || height + 20 > 30000) throw std::runtime_error("the watermark image would be too large");
    out.width = static_cast<int>(width) + 20;
    out.height = static_cast<int>(height) + 20;

    // RGBA8888, not ARGB32: drawing on ARGB32 blends in the invisible white
    // of the canvas and greys the text.
    QImage canvas(out.width, out.height, QImage::Format_RGBA8888);
    if (canvas.isNull()) throw std::runtime_error("cannot make the watermark image");
    canvas.fill(QColor(255, 255, 255, 0));
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The ink starts at (10, 10), so every margin is 10 pixels. Anchoring
        // the ascender line at (10, 10) instead would push the ink down by
        // its distance below that line and cut off its bottom whenever that
        // distance exceeds the margin (fonts with a tall ascender, sizes from
        // about 30 pixels).
        painter.fillPath(outline.translated(10 - left, 10 - top), QColor(0, 0, 0, std::clamp(opacity, 0, 255)));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG")) throw std::runtime_error("cannot encode the watermark image as PNG");
    out.png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return out;
}

}  // namespace lumerith
