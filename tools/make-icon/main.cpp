// lumerith-make-icon ICO_FILE PNG_FOLDER: draws the program's icon, a
// magnifier over a page, from simple shapes at every size a desktop asks for,
// and writes search_text_icon.ico (16 to 256 pixels) and one PNG per size
// (lumerith-<n>.png). Run by the build; nothing is downloaded.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// The window's colours: text green, frame green, accent green.
const QColor INK("#2e4a34");
const QColor LEAF("#2e7d32");
const QColor ACCENT("#a5d6a7");
const QColor PAPER("#ffffff");
const QColor EDGE("#8aa58f");

// Drawn on a 256-unit square; small sizes drop the finer lines.
QImage draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const bool small = size < 32;

    // The page, its top right corner folded.
    QPainterPath page;
    page.moveTo(40, 16);
    page.lineTo(156, 16);
    page.lineTo(204, 64);
    page.lineTo(204, 236);
    page.lineTo(40, 236);
    page.closeSubpath();
    p.setPen(QPen(small ? INK : EDGE, small ? 16 : 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(PAPER);
    p.drawPath(page);
    if (!small) {
        QPainterPath fold;
        fold.moveTo(156, 16);
        fold.lineTo(156, 64);
        fold.lineTo(204, 64);
        p.setBrush(ACCENT);
        p.drawPath(fold);
    }

    // Lines of text on the page.
    p.setPen(Qt::NoPen);
    p.setBrush(small ? EDGE : ACCENT);
    const int line_height = small ? 48 : 28;
    for (int y = small ? 64 : 84, i = 0; y < 200; y += line_height, ++i) {
        const int right = (i % 3 == 2) ? 130 : (y < 70 ? 140 : 180);
        p.drawRoundedRect(QRectF(64, y, right - 64, small ? 16 : 12), 4, 4);
    }

    // The magnifier: a lens with a thick ring, and its handle.
    const QPointF centre(132, 140);
    const double radius = 62;
    p.setPen(QPen(INK, small ? 44 : 36, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(178, 186), QPointF(232, 240));
    p.setPen(QPen(LEAF, small ? 26 : 22));
    p.setBrush(QColor(232, 245, 233, 200));
    p.drawEllipse(centre, radius, radius);
    if (!small) {
        // A highlight on the glass.
        p.setPen(QPen(PAPER, 10, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(centre.x() - 40, centre.y() - 40, 80, 80), 100 * 16, 60 * 16);
    }
    p.end();
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray& out, unsigned v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
void put32(QByteArray& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A classic icon entry: a 32-bit bottom-up bitmap (alpha in its fourth byte)
// and an empty AND mask, which every reader of the format understands.
QByteArray bitmap_bytes(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int n = image.width();
    QByteArray out;
    put32(out, 40);     // header size
    put32(out, n);      // width
    put32(out, 2 * n);  // height of colour and mask together
    put16(out, 1);      // planes
    put16(out, 32);     // bits per pixel
    put32(out, 0);      // no compression
    const int mask_row = ((n + 31) / 32) * 4;
    put32(out, static_cast<unsigned>(n * n * 4 + mask_row * n));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = n - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < n; ++x) {
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    out.append(QByteArray(mask_row * n, '\0'));
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "lumerith-make-icon: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumerith-make-icon ICO_FILE PNG_FOLDER\n");
        return 2;
    }
    const QString ico_path = QString::fromLocal8Bit(argv[1]);
    const QString png_folder = QString::fromLocal8Bit(argv[2]);

    std::vector<QByteArray> entries;
    std::vector<int> sizes;
    for (int size : SIZES) {
        const QImage image = draw(size);
        const QByteArray png = png_bytes(image);
        if (!write_file(png_folder + QStringLiteral("/lumerith-%1.png").arg(size), png)) return 1;
        // The largest size as PNG, as the format allows; the others as bitmaps.
        entries.push_back(size >= 256 ? png : bitmap_bytes(image));
        sizes.push_back(size);
    }

    QByteArray ico;
    put16(ico, 0);  // reserved
    put16(ico, 1);  // an icon
    put16(ico, static_cast<unsigned>(entries.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int n = sizes[i];
        ico.append(static_cast<char>(n >= 256 ? 0 : n));  // 0 stands for 256
        ico.append(static_cast<char>(n >= 256 ? 0 : n));
        ico.append('\0');  // no palette
        ico.append('\0');
        put16(ico, 1);   // planes
        put16(ico, 32);  // bits per pixel
        put32(ico, static_cast<unsigned>(entries[i].size()));
        put32(ico, offset);
        offset += static_cast<unsigned>(entries[i].size());
    }
    for (const QByteArray& e : entries) ico.append(e);
    return write_file(ico_path, ico) ? 0 : 1;
}
