#include "screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QTableView>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/file_search_app.h"
#include "scripted_dialogs.h"
#include "search/search.h"
#include "ui/overlay_settings_window.h"
#include "ui/result_table_model.h"

namespace lumerith::testing {

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The repository's samples/ when it holds documents; otherwise a few text
// documents written for the picture.
fs::path sample_folder(const fs::path& scratch) {
    const fs::path samples = fs::path(LUMERITH_TEST_DATA_DIR).parent_path().parent_path() / "samples";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(samples, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (it->is_regular_file() && TARGET_EXTS.contains(ext)) return samples;
    }
    const fs::path folder = scratch / "サンプル資料";
    write(folder / "見積書_2025-04.txt",
          "株式会社サンプル 御中\n下記の通り御見積申し上げます。\n見積金額: 120,000円（税込）\n見積有効期限: 30日\n");
    write(folder / "請求書_3月分.csv", "品名,数量,金額\n保守作業,1,50000\n請求先,本社経理部,\n");
    write(folder / "議事録/定例会議_0401.md",
          "# 定例会議\n- 見積の再提出について確認\n- 請求書の送付は月末\n- 次回は4月15日\n");
    write(folder / "議事録/README.txt", "この資料フォルダには会議の記録を置きます。\n");
    write(folder / "web/お知らせ.html", "<p>見積依頼フォームを更新しました。</p>\n<p>請求に関するお問い合わせ</p>\n");
    return folder;
}

fs::path make_logo(const fs::path& scratch) {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor("#c8e6c9"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#2e7d32"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(120, 80), 60, 60);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(48);
    p.setFont(font);
    p.drawText(QRect(0, 0, 240, 160), Qt::AlignCenter, QStringLiteral("検"));
    p.end();
    const fs::path path = scratch / "logo.png";
    image.save(QString::fromStdString(path.string()), "PNG");
    return path;
}

// A fresh scratch folder holding the data folder (APPDATA points at it) with
// folders, display settings and a history; returns the scratch folder.
fs::path prepare_scratch() {
    const fs::path scratch = fs::temp_directory_path() / "lumerith-screenshot";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    const fs::path data = scratch / "appdata";
    fs::create_directories(data);
    ::setenv("APPDATA", data.string().c_str(), 1);

    const fs::path folder = sample_folder(scratch);
    const nlohmann::ordered_json config = {
        {"folders", {folder.string(), "", "", "", ""}},
        {"display_text", "Lumerith 文書検索\n見積書・請求書・議事録をまとめて探せます"},
        {"display_font_family", "Noto Sans CJK JP"},
        {"display_font_size", 11},
        {"image_path", make_logo(scratch).string()},
    };
    write(data / "Corvanta/FileSearchTool/config.json", config.dump(2));
    write(data / "Corvanta/FileSearchTool/history.json", "[\n  \"請求\",\n  \"議事録 4月\"\n]");
    return scratch;
}

bool save_png(const QImage& shot, const std::string& png_path, const std::string& note = {}) {
    if (!shot.save(QString::fromStdString(png_path), "PNG")) {
        std::cerr << "could not write " << png_path << "\n";
        return false;
    }
    std::cout << "wrote " << png_path << " (" << shot.width() << "x" << shot.height() << note << ")\n";
    return true;
}

}  // namespace

int write_screenshot(const std::string& png_path) {
    const fs::path scratch = prepare_scratch();
    int rc = 1;
    {
        ScriptedDialogs dialogs;
        FakeShell shell;
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        root.setWindowState(Qt::WindowNoState);
        root.resize(1480, 940);
        root.show();
        app.w.keyword_entry->setText(QStringLiteral("見積 請求"));
        app.w.or_radio->setChecked(true);
        app.start_search();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((app.search.is_searching || !app.search.result_queue->empty()) && std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (app.w.model->rowCount() > 1) {
            app.w.tree->selectionModel()->select(app.w.model->index(1, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QApplication::processEvents();
        const std::string rows = ", " + std::to_string(app.results.size()) + " rows";
        if (save_png(root.grab().toImage(), png_path, rows)) rc = 0;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return rc;
}

int write_settings_screenshot(const std::string& png_path) {
    const fs::path scratch = prepare_scratch();
    int rc = 1;
    {
        ScriptedDialogs dialogs;
        FakeShell shell;
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        root.setWindowState(Qt::WindowNoState);
        root.resize(1480, 940);
        root.show();
        app.open_settings();
        QApplication::processEvents();
        if (app.settings_window && save_png(app.settings_window->grab().toImage(), png_path)) rc = 0;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return rc;
}

int write_overlay_settings_screenshot(const std::string& png_path) {
    const fs::path scratch = fs::temp_directory_path() / "lumerith-overlay-screenshot";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ::setenv("APPDATA", (scratch / "appdata").string().c_str(), 1);
    // A template path of an office share, not of this machine.
    const nlohmann::ordered_json config = {
        {"overlay_watermark_text", "社外秘"},
        {"overlay_watermark_font_family", "Noto Sans CJK JP"},
        {"overlay_watermark_fontsize", 48},
        {"overlay_watermark_pos_x_pct", 50.0},
        {"overlay_watermark_pos_y_pct", 35.0},
        {"overlay_template_path", "D:\\共有\\テンプレート\\社用箋.pdf"},
        {"overlay_offset_x", 0.0},
        {"overlay_offset_y", -12.5},
    };
    write(scratch / "appdata/Corvanta/FileSearchTool/config.json", config.dump(2));

    int rc = 1;
    {
        ScriptedDialogs dialogs;
        FakeShell shell;
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        app.open_overlay_settings();
        OverlaySettingsWindow* window = app.overlay_window;
        QApplication::processEvents();
        const QImage shot = window ? window->grab().toImage() : QImage();
        if (!shot.isNull() && shot.save(QString::fromStdString(png_path), "PNG")) {
            std::cout << "wrote " << png_path << " (" << shot.width() << "x" << shot.height() << ")\n";
            rc = 0;
        } else {
            std::cerr << "could not write " << png_path << "\n";
        }
    }
    fs::remove_all(scratch, ec);
    return rc;
}

}  // namespace lumerith::testing
