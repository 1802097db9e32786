/*
 * Each paragraph between '\n' characters is laid out on its own by QTextLayout at the given pixel
 * width, and the pieces are joined again with '\n'.
 */
#include "ui/text_wrap.h"

#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace lumerith {

QString wrap_text(const QString& text, const QFont& font, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            // Keeps blank lines: "a\n\nb" comes back with its empty middle line.
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line ends, so it must be set before textStart() and
            // textLength() are read.
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            // A break at a space leaves the space at the end of the line.
            while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace lumerith
