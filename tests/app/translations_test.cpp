// Qt's own parts of the boxes and choosers speak Japanese, whatever the
// system's locale: these tests run under C.UTF-8, and main installs the
// translations as the program does.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "ui/qt_translations.h"

namespace lumerith::testing {
namespace {

std::string text_of(const QAbstractButton* b) { return b ? b->text().toStdString() : "(none)"; }

TEST(QtTranslations, StandardButtonsAreJapaneseAndOurTextsStayAsTheyAre) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("印刷しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Open | QMessageBox::Save);
    EXPECT_EQ(text_of(box.button(QMessageBox::Cancel)), "キャンセル");
    EXPECT_EQ(text_of(box.button(QMessageBox::Open)), "開く");
    EXPECT_EQ(text_of(box.button(QMessageBox::Save)), "保存");
    EXPECT_EQ(text_of(box.button(QMessageBox::Yes)).rfind("はい", 0), 0u);
    EXPECT_EQ(text_of(box.button(QMessageBox::No)).rfind("いいえ", 0), 0u);
    EXPECT_EQ(box.windowTitle().toStdString(), "確認");
    EXPECT_EQ(box.text().toStdString(), "印刷しますか？");
}

TEST(QtTranslations, ChoosersSpeakJapanese) {
    QFileDialog chooser(nullptr, QStringLiteral("CSV出力先を指定"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    const QLabel* look_in = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(look_in, nullptr);
    EXPECT_NE(look_in->text().toStdString(), "Look in:");
    EXPECT_FALSE(look_in->text().isEmpty());
    EXPECT_EQ(chooser.windowTitle().toStdString(), "CSV出力先を指定");
    // The folder chooser's own title and the question before a file is replaced.
    const auto tr = [](const char* s) { return QCoreApplication::translate("QFileDialog", s).toStdString(); };
    EXPECT_EQ(tr("Find Directory"), "ディレクトリの検索");
    EXPECT_NE(tr("%1 already exists.\nDo you want to replace it?").find("置き換えますか"), std::string::npos);
}

TEST(QtTranslations, LookedForBesideTheExecutableFirst) {
    const QStringList folders = qt_translation_folders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].toStdString(), (QCoreApplication::applicationDirPath() + "/translations").toStdString());
}

}  // namespace
}  // namespace lumerith::testing
