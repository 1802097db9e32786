// The window's message boxes keep each line of their texts whole: a Japanese
// line has no spaces, so a box narrower than the line breaks it inside a word
// ("…設定してくださ" / "い。").
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>

#include "overlay/overlay_errors.h"
#include "results/search_texts.h"
#include "ui/print_texts.h"
#include "ui/qt_dialogs.h"
#include "ui/texts.h"

namespace lumerith::testing {
namespace {

// Qt gives a message box's text label this object name; findChild returns null when no child has
// it, so callers assert before using the result.
QLabel* text_label(QMessageBox& box) { return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

TEST(MessageBox, EveryLineOfTheLongestTextsStaysWhole) {
    // The five-digit count and the long path make their lines about as wide as a user would meet.
    const std::string texts_shown[] = {
        overlay_errors::BOX_TEMPLATE_UNSET,
        overlay_errors::BOX_WATERMARK_TEXT_UNSET,
        search_texts::MSG_NO_FOLDER,
        std::string(print_texts::ASK_ALL_PREFIX) + "12345" + print_texts::ASK_ALL_SUFFIX,
        texts::ASK_CLEAR_CACHE,
        std::string(overlay_errors::BOX_TEMPLATE_MISSING_PREFIX) +
            "/home/user/ドキュメント/テンプレート/社外秘_透かし用テンプレート.pdf",
    };
    for (const std::string& text : texts_shown) {
        SCOPED_TRACE(text);
        for (auto icon :
             {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Question}) {
            auto box = make_message_box(nullptr, icon, "タイトル", text, QMessageBox::Ok);
            box->show();
            // The label's size is read below, so the events of the show, layout among them, are
            // handled first.
            QApplication::processEvents();
            QLabel* label = text_label(*box);
            ASSERT_NE(label, nullptr);
            const QFontMetrics metrics(label->font());
            // Each line is measured alone, because one advance over the whole text would say
            // nothing about where it breaks.
            const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            }
            // As many lines on the screen as in the text: none was broken.
            const int drawn = label->heightForWidth(label->width());
            // A text of 2 lines must stay under 3 line spacings: margins of less than a line pass,
            // while one wrapped line adds a full spacing and fails.
            EXPECT_LT(drawn, (lines.size() + 1) * metrics.lineSpacing())
                << drawn << " for " << lines.size() << " lines";
            box->close();
        }
    }
}

TEST(MessageBox, ALineWiderThanTheScreenIsWrappedInsideIt) {
    // 600 letters without a space leave no word boundary, so fitting the screen means breaking
    // inside the word.
    const std::string text(600, 'x');
    auto box = make_message_box(nullptr, QMessageBox::Warning, "タイトル", "長い行: " + text, QMessageBox::Ok);
    box->show();
    QApplication::processEvents();
    const QRect available = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), available.width());
    QLabel* label = text_label(*box);
    ASSERT_NE(label, nullptr);
    // Checked apart from the box, since a child widget can be wider than the window that clips it.
    EXPECT_LE(label->width(), available.width());
    box->close();
}

}  // namespace
}  // namespace lumerith::testing
