/*
 * Builds the real main window on made-up documents and settings, grabs it and some of its child
 * windows, and saves the pictures as PNG files in a given folder. write_screenshots() drives it:
 * it creates the documents, points APPDATA at a scratch folder with prepared settings, and then
 * constructs a new FileSearchApp for each picture. APPDATA is shared by the whole process, so the
 * order matters: the settings are written before the windows that use them, and the overlay
 * window, which switches APPDATA to another folder, comes last. A QApplication must exist before
 * the call, since windows and fonts are used. A picture that fails does not stop the others, but
 * it makes the result 1.
 */
#include "screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "formats/formats.h"
#include "scripted_dialogs.h"
#include "support/env_var.h"
#include "ui/overlay_settings_window.h"
#include "ui/result_table_model.h"

namespace lumerith::testing {

namespace fs = std::filesystem;

namespace {

// Where the pictures' documents lie: a folder as a user of the program would
// have it, made for the run together with those of its parents that did not
// exist, and removed afterwards. An existing folder of that name is never
// touched.
constexpr const char* NEUTRAL_FOLDER = "/home/user/Documents/サンプル";

// Owns the folder for as long as the object lives: the constructor creates it and the destructor
// deletes it with all its contents.
class NeutralFolder {
public:
    explicit NeutralFolder(const fs::path& path) : path_(path) {
        // Throwing here means the destructor never runs, so a folder that was there before is not
        // deleted.
        if (fs::exists(path_)) throw std::runtime_error(path_.string() + " exists already; it is left alone");
        // Has to run before create_directories(), after which nothing would count as missing. If
        // only /home exists, made_ becomes サンプル, Documents, user.
        for (fs::path p = path_; !p.empty() && p != p.root_path() && !fs::exists(p); p = p.parent_path()) {
            made_.push_back(p);  // innermost first
        }
        fs::create_directories(path_);
    }
    ~NeutralFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
        // Goes outwards, so each parent is empty by the time its turn comes unless something else
        // was put there, in which case remove() fails and the folder stays. The error code keeps
        // exceptions out of the destructor.
        for (const fs::path& p : made_) fs::remove(p, ec);  // only if empty
    }
    // A copy's destructor would delete the folder while the original still uses it.
    NeutralFolder(const NeutralFolder&) = delete;
    NeutralFolder& operator=(const NeutralFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::vector<fs::path> made_;
};

// Creates missing parent folders. Binary mode keeps each \n as a single byte on every system, and
// the temporary stream is closed at the end of the statement, so the file is complete on return.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A copy of the repository's samples/ when it holds documents; otherwise a few
// text documents written for the picture.
void fill_sample_folder(const fs::path& folder) {
    const fs::path samples = fs::path(LUMERITH_SOURCE_DIR) / "samples";
    std::error_code ec;
    // With the error code, a missing samples folder ends the loop before its first round instead
    // of throwing, and the documents below are written.
    for (auto it = fs::recursive_directory_iterator(samples, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // tolower is undefined for negative values, which a plain char of a non-ASCII name can
        // have.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (it->is_regular_file() && TARGET_EXTS.contains(ext)) {
            // One document of a supported type is enough: the whole tree is copied, files of other
            // types included.
            fs::copy(samples, folder, fs::copy_options::recursive);
            return;
        }
    }
    // All of these but README.txt contain 見積 or 請求, the two words render_main_window() searches
    // for.
    write(folder / "見積書_2025-04.txt",
          "株式会社サンプル 御中\n下記の通り御見積申し上げます。\n見積金額: 120,000円（税込）\n見積有効期限: 30日\n");
    write(folder / "請求書_3月分.csv", "品名,数量,金額\n保守作業,1,50000\n請求先,本社経理部,\n");
    write(folder / "議事録/定例会議_0401.md",
          "# 定例会議\n- 見積の再提出について確認\n- 請求書の送付は月末\n- 次回は4月15日\n");
    write(folder / "議事録/README.txt", "この資料フォルダには会議の記録を置きます。\n");
    write(folder / "web/お知らせ.html", "<p>見積依頼フォームを更新しました。</p>\n<p>請求に関するお問い合わせ</p>\n");
}

// The scratch folder has to exist already, as QImage::save does not create it.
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
    // The painter must let go of the image before it is saved.
    p.end();
    const fs::path path = scratch / "logo.png";
    image.save(QString::fromStdString(path.string()), "PNG");
    return path;
}

// A fresh scratch folder holding the data folder (APPDATA points at it) with
// the folders, display settings and a history.
fs::path prepare_scratch(const fs::path& documents) {
    const fs::path scratch = fs::temp_directory_path() / "lumerith-screenshot";
    std::error_code ec;
    // Clears what an earlier run may have left, so that settings and history begin as written
    // here.
    fs::remove_all(scratch, ec);
    const fs::path data = scratch / "appdata";
    fs::create_directories(data);
    set_env("APPDATA", data.string().c_str());
    const nlohmann::ordered_json config = {
        {"folders", {documents.string(), "", "", "", ""}},
        {"display_text", "Lumerith 文書検索\n見積書・請求書・議事録をまとめて探せます"},
        {"display_font_family", "Noto Sans CJK JP"},
        {"display_font_size", 11},
        {"image_path", make_logo(scratch).string()},
    };
    write(data / "Corvanta/FileSearchTool/config.json", config.dump(2));
    write(data / "Corvanta/FileSearchTool/history.json", "[\n  \"請求\",\n  \"議事録 4月\"\n]");
    return scratch;
}

// The note goes inside the brackets after the size, as in "(1480x940, 12 rows)".
bool save_png(const QImage& shot, const fs::path& png_path, const std::string& note = {}) {
    if (!shot.save(QString::fromStdString(png_path.string()), "PNG")) {
        std::cerr << "could not write " << png_path << "\n";
        return false;
    }
    std::cout << "wrote " << png_path.string() << " (" << shot.width() << "x" << shot.height() << note << ")\n";
    return true;
}

// The main window of `size` after a search for "見積 請求" (OR), its second
// row selected; `shoot` takes the pictures.
bool render_main_window(QSize size, const std::function<bool(QMainWindow&, FileSearchApp&)>& shoot) {
    // Locals are destroyed in reverse order, so the app goes before the window, shell and dialogs
    // it was built on.
    ScriptedDialogs dialogs;
    FakeShell shell;
    QMainWindow root;
    FileSearchApp app(&root, dialogs, shell);
    const FileSearchAppTestView view(app);
    // A maximised window would not take the size asked for below.
    root.setWindowState(Qt::WindowNoState);
    root.resize(size);
    root.show();
    view.w.keyword_entry->setText(QStringLiteral("見積 請求"));
    view.w.or_radio->setChecked(true);
    app.start_search();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for queued messages and the poll timer as well as the search, so that rows found but
    // not yet in the table are in the picture too. After 60 seconds the picture is taken of
    // whatever is there.
    while ((app.is_searching() || view.search.has_pending() || view.poll_timer.isActive()) &&
           std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (view.w.model->rowCount() > 1) {
        view.w.tree->selectionModel()->select(view.w.model->index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QApplication::processEvents();
    return shoot(root, app);
}

int write_all(const fs::path& out) {
    int rc = 0;
    // The path is captured by value, because the parameter is gone by the time the returned
    // function runs.
    auto whole = [](const fs::path& png) {
        return [png](QMainWindow& root, FileSearchApp& app) {
            return save_png(root.grab().toImage(), png, ", " + std::to_string(app.results().size()) + " rows");
        };
    };
    rc |= render_main_window({1480, 940}, whole(out / "screenshot.png")) ? 0 : 1;
    // Maximised on the screen less a 40-pixel taskbar and a 32-pixel title bar.
    rc |= render_main_window({1366, 768 - 40 - 32}, whole(out / "screenshot-1366x768.png")) ? 0 : 1;
    // 1080 - 40 - 32 leaves a height of 1008; the smaller screen above leaves 696.
    rc |= render_main_window({1920, 1080 - 40 - 32}, whole(out / "screenshot-1920x1080.png")) ? 0 : 1;
    // The headings and the first rows, up to the preview column.
    rc |=
        render_main_window({1480, 940},
                           [&](QMainWindow&, FileSearchApp& app) {
                               QTableView* tree = FileSearchAppTestView(app).w.tree;
                               // The left edge of section 6 is the combined width of sections 0 to
                               // 5.
                               const int width = tree->horizontalHeader()->sectionViewportPosition(6) + 2;
                               const int height = tree->horizontalHeader()->height() +
                                                  10 * tree->verticalHeader()->defaultSectionSize() + 2;
                               return save_png(tree->grab(QRect(0, 0, width, height)).toImage(), out / "highlight.png");
                           })
            ? 0
            : 1;
    {
        // The settings window needs no search, so the app is built here directly and not through
        // render_main_window().
        ScriptedDialogs dialogs;
        FakeShell shell;
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        root.setWindowState(Qt::WindowNoState);
        root.resize(1480, 940);
        root.show();
        app.open_settings();
        QApplication::processEvents();
        if (!FileSearchAppTestView(app).settings_window ||
            !save_png(FileSearchAppTestView(app).settings_window->grab().toImage(), out / "settings_window.png"))
            rc = 1;
    }
    return rc;
}

// The overlay settings window with settings a user might have made.
bool write_overlay_settings(const fs::path& png_path) {
    const fs::path scratch = fs::temp_directory_path() / "lumerith-overlay-screenshot";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    // Not set back afterwards, so any app built later in the run would look in this folder.
    set_env("APPDATA", (scratch / "appdata").string().c_str());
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

    // Stays 1 unless the window was opened and its picture saved.
    int rc = 1;
    {
        ScriptedDialogs dialogs;
        FakeShell shell;
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        app.open_overlay_settings();
        OverlaySettingsWindow* window = FileSearchAppTestView(app).overlay_window;
        QApplication::processEvents();
        if (window && save_png(window->grab().toImage(), png_path)) rc = 0;
    }
    // The app went away with the block above, so its data folder is no longer in use here.
    fs::remove_all(scratch, ec);
    return rc == 0;
}

}  // namespace

// Returns 0 when all pictures were written and 1 otherwise; exceptions are printed and also give
// 1.
int write_screenshots(const std::string& folder) {
    try {
        fs::create_directories(folder);
        // Throws if the folder exists, which ends the run before a picture is taken. Otherwise it
        // is removed on leaving the try block, by return or by exception.
        NeutralFolder documents{fs::path(NEUTRAL_FOLDER)};
        fill_sample_folder(documents.path());
        const fs::path scratch = prepare_scratch(documents.path());
        int rc = write_all(fs::path(folder));
        // The list of files a search could not read: a damaged workbook and a
        // cut-off PDF beside the samples.
        write(documents.path() / "集計表_破損.xlsx", "PK this workbook was cut off");
        // The broken files are added only after write_all(), so the earlier pictures show a search
        // over the samples alone.
        write(documents.path() / "議事録_途中まで.pdf", "%PDF-1.7\n1 0 obj");
        rc |= render_main_window({1480, 940},
                                 [&](QMainWindow&, FileSearchApp& app) {
                                     // render_main_window() has waited for the search by now, so
                                     // the list can be opened; without a window the picture counts
                                     // as failed.
                                     FileSearchAppTestView(app).w.failed_files_button->click();
                                     QApplication::processEvents();
                                     QWidget* list = FileSearchAppTestView(app).failed_files_window;
                                     return list &&
                                            save_png(list->grab().toImage(), fs::path(folder) / "failed_files.png");
                                 })
                  ? 0
                  : 1;
        if (!write_overlay_settings(fs::path(folder) / "overlay_settings_window.png")) rc = 1;
        std::error_code ec;
        fs::remove_all(scratch, ec);
        return rc;
    } catch (const std::exception& e) {
        std::cerr << "screenshots: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace lumerith::testing
