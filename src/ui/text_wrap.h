// Breaking a text into lines no wider than a pixel width, for labels that wrap
// at a fixed width however wide they are drawn.
#pragma once

#include <QFont>
#include <QString>

namespace lumerith {

// Lines separated by '\n'. Breaks go at word boundaries where there are any
// (and between CJK characters), and anywhere in a word wider than `width`.
// Line breaks already in the text are kept.
QString wrap_text(const QString& text, const QFont& font, int width);

}  // namespace lumerith
