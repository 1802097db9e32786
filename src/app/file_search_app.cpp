#include "app/file_search_app.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/report.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/folder_drop.h"
#include "ui/qt_text.h"
#include "ui/result_table_model.h"
#include "ui/text_wrap.h"
#include "ui/texts.h"
#include "ui/window_placement.h"

namespace lumerith {

namespace {

// Fits an image into a square box keeping its proportions: the limiting side
// becomes the box, the other is rounded to the nearest whole pixel (at least
// 1). An image that fits already keeps its size.
QSize fitted_size(QSize size, int box) {
    if (size.width() <= box && size.height() <= box) return size;
    if (size.width() >= size.height()) {
        const double h = static_cast<double>(size.height()) * box / size.width();
        return {box, std::max(1, static_cast<int>(std::lround(h)))};
    }
    const double w = static_cast<double>(size.width()) * box / size.height();
    return {std::max(1, static_cast<int>(std::lround(w))), box};
}

constexpr int NORMAL_WIDTH = 1100, NORMAL_HEIGHT = 800;

// Lays the whole window out once before it is first shown, so that its
// minimum size is final when the window system first sees the window. The
// layouts inside the scrolled upper areas otherwise settle only once on
// screen; a minimum that grows past the width the toolkit then believes the
// window has (its normal width, while the window manager's maximised size is
// still on its way) makes the toolkit resize the window, and a resize drops
// the maximised state.
void settle_minimum_size(QWidget* window) {
    window->ensurePolished();
    // Innermost first: a widget's minimum comes from its children's.
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (QLayout* layout = (*it)->layout()) layout->activate();
    }
    if (QLayout* layout = window->layout()) layout->activate();
}

}  // namespace

FileSearchApp::FileSearchApp(QMainWindow* root_window, Dialogs& dialogs, Shell& shell)
    : root_(root_window), dialogs_(dialogs), shell_(shell) {
    root_->setWindowTitle(q(texts::APP_NAME));
    // Maximised; the toolkit takes the state as a request, so the normal size
    // below is what remains where the platform does not maximise.
    QSize normal(NORMAL_WIDTH, NORMAL_HEIGHT);
    if (const QScreen* screen = root_->screen()) normal = normal.boundedTo(screen->availableGeometry().size());
    root_->resize(normal);
    root_->setWindowState(root_->windowState() | Qt::WindowMaximized);
    // Restored by the user (or never maximised), the window with its frame
    // still lies inside the screen's available area.
    keep_normal_window_on_screen(root_);
    // The plain theme first; the colours go on with the widgets below.
    select_default_theme();
    // The icon, when the file is there; a file that does not load is ignored.
    try {
        const std::string icon_path = resource_path(ICON_FILE_NAME);
        if (file_exists(icon_path)) {
            const QIcon icon(q(icon_path));
            if (!icon.isNull()) root_->setWindowIcon(icon);
        }
    } catch (...) {
        // The platform's default icon stays.
    }
    // config.json is read once, here; from now on the working copies are the
    // window's, and reach the file only through their writers.
    const StartupSettings startup = read_startup_settings(load_config());
    display_settings_ = startup.display;
    overlay_settings_ = startup.overlay;
    text_cache_enabled_ = startup.text_cache_enabled;
    poll_timer_ = new QTimer(this);
    poll_timer_->setSingleShot(true);
    connect(poll_timer_, &QTimer::timeout, this, &FileSearchApp::process_queue);
    // The image and the text areas exist only from here on.
    build_widgets(startup.folders);
    widgets_.ignore_case_check->setChecked(startup.match.ignore_case);
    widgets_.ignore_width_check->setChecked(startup.match.ignore_width);
    widgets_.ignore_kana_check->setChecked(startup.match.ignore_kana);
    widgets_.ocr_check->setChecked(startup.ocr_enabled);
    refresh_history();
    if (!display_settings_.image_path.empty()) _set_main_image(display_settings_.image_path);
    update_display_text_area();
    settle_minimum_size(root_);
}

FileSearchApp::~FileSearchApp() {
    // An open overlay settings window calls back into this object: it goes
    // too, unsaved, as when the main window goes.
    delete overlay_window_.data();
}

void FileSearchApp::end() {
    poll_timer_->stop();
    delete overlay_window_.data();
    // Joins the worker (its readers notice within a page or a block of lines)
    // and lets go of the text cache, whose last batch is written as it closes.
    search_.reset();
}

void FileSearchApp::build_widgets(const FolderFields& folders) {
    widgets_ = build_main_window(root_);
    results_.show_in(widgets_.model);
    for (std::size_t i = 0; i < folders.size(); ++i) widgets_.folder_entries[i]->setText(q(folders[i]));
    connect_commands();
}

void FileSearchApp::connect_commands() {
    for (int i = 0; i < FOLDER_FIELD_COUNT; ++i) {
        const auto k = static_cast<std::size_t>(i);
        connect(widgets_.browse_buttons[k], &QPushButton::clicked, this, [this, i] { browse_folder(i); });
        connect(widgets_.clear_buttons[k], &QPushButton::clicked, this, [this, i] { clear_single_folder(i); });
    }
    connect(widgets_.search_button, &QPushButton::clicked, this, &FileSearchApp::start_search);
    connect(widgets_.history_combo, &QComboBox::activated, this, [this](int) { on_history_selected(); });
    connect(widgets_.clear_history_button, &QPushButton::clicked, this, &FileSearchApp::clear_history);
    connect(widgets_.settings_button, &QPushButton::clicked, this, &FileSearchApp::open_settings);
    connect(widgets_.apply_filter_button, &QPushButton::clicked, this, &FileSearchApp::apply_filter);
    // Rows of image files exist only with OCR: their extensions are offered with it.
    connect(widgets_.ocr_check, &QCheckBox::toggled, this,
            [this](bool on) { offer_extensions(widgets_.filter_ext_combo, on); });
    connect(widgets_.print_selected_button, &QPushButton::clicked, this, &FileSearchApp::print_selected_files);
    connect(widgets_.print_all_button, &QPushButton::clicked, this, &FileSearchApp::print_all_files);
    using Command = void (FileSearchApp::*)();
    static constexpr Command OVERLAY_COMMANDS[2][3] = {
        {&FileSearchApp::add_watermark_to_selected_pdfs, &FileSearchApp::overlay_template_on_selected_pdfs,
         &FileSearchApp::add_watermark_and_template_to_selected_pdfs},
        {&FileSearchApp::add_watermark_and_print_all_pdfs, &FileSearchApp::overlay_template_and_print_all_pdfs,
         &FileSearchApp::add_watermark_and_template_and_print_all_pdfs},
    };
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            connect(widgets_.overlay_buttons[r][c], &QPushButton::clicked, this, OVERLAY_COMMANDS[r][c]);
        }
    }
    connect(widgets_.overlay_settings_button, &QPushButton::clicked, this, &FileSearchApp::open_overlay_settings);
    connect(widgets_.cancel_button, &QPushButton::clicked, this, &FileSearchApp::cancel_searching);
    connect(widgets_.failed_files_button, &QPushButton::clicked, this, &FileSearchApp::show_failed_files);
    connect(widgets_.export_button, &QPushButton::clicked, this, &FileSearchApp::export_csv);
    connect(widgets_.cache_button, &QPushButton::clicked, this, &FileSearchApp::open_cache_window);
    // "終了" closes the window; main ends the program when the window is gone.
    connect(widgets_.quit_button, &QPushButton::clicked, root_, &QWidget::close);
    // Enter in the keyword field is deliberately not bound; Enter on the
    // result table opens the selected row as a double click does.
    widgets_.tree->viewport()->installEventFilter(this);
    widgets_.tree->installEventFilter(this);
    connect(widgets_.tree, &QWidget::customContextMenuRequested, this, &FileSearchApp::on_tree_context_menu);
    connect(widgets_.row_menu.open, &QAction::triggered, this, &FileSearchApp::open_menu_row);
    connect(widgets_.row_menu.open_folder, &QAction::triggered, this, &FileSearchApp::open_containing_folder);
    connect(widgets_.row_menu.copy_paths, &QAction::triggered, this, &FileSearchApp::copy_selected_paths);
    // Folders dragged onto the folder fields.
    for (int i = 0; i < FOLDER_FIELD_COUNT; ++i) {
        new FolderDropFilter(widgets_.folder_entries[static_cast<std::size_t>(i)], i,
                             [this](int index, const QString& folder) { drop_folder(index, folder.toStdString()); });
    }
}

bool FileSearchApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && widgets_.tree && watched == widgets_.tree) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_tree_return_pressed();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && widgets_.tree && watched == widgets_.tree->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            on_tree_double_click(static_cast<int>(mouse->position().y()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FileSearchApp::update_display_text_area() {
    QLabel* label = widgets_.text_display_label;
    if (!label) return;
    const QString text =
        display_settings_.display_text.empty() ? q(texts::TEXT_UNSET) : q(display_settings_.display_text);
    // An unknown family gets the toolkit's substitute.
    QFont font(q(display_settings_.display_font_family));
    if (display_settings_.display_font_size > 0) font.setPointSize(display_settings_.display_font_size);
    label->setFont(font);
    label->setText(wrap_text(text, font, DISPLAY_WRAP_WIDTH));
}

void FileSearchApp::_set_main_image(const std::string& path) {
    _show_image(widgets_.main_image_label, main_image_, path);
}

void FileSearchApp::_show_image(QLabel* label, QImage& shown, const std::string& path) {
    if (!label) return;
    if (!file_exists(path)) {
        shown = QImage();
        label->setPixmap(QPixmap());
        label->setText(q(texts::IMAGE_UNSET));
        return;
    }
    try {
        QImageReader reader(q(path));
        QImage image = reader.read();
        if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
        const QSize size = fitted_size(image.size(), IMAGE_BOX);
        if (size != image.size()) {
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (image.isNull()) throw std::runtime_error("the image could not be scaled");
        }
        shown = image;
        label->setText(QString());
        label->setPixmap(QPixmap::fromImage(shown));
    } catch (const std::exception& e) {
        report_failure("loading the image " + path, e);
        dialogs_.error(texts::TITLE_ERROR, std::string(texts::MSG_IMAGE_FAILED) + e.what());
    }
}

FolderFields FileSearchApp::folder_fields() const {
    FolderFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = widgets_.folder_entries[i]->text().toStdString();
    return fields;
}

std::string FileSearchApp::keyword_text() const { return widgets_.keyword_entry->text().toStdString(); }

SearchMode FileSearchApp::search_mode() const {
    return widgets_.or_radio->isChecked() ? SearchMode::any_keyword : SearchMode::all_keywords;
}

MatchOptions FileSearchApp::match_options() const {
    return {widgets_.ignore_case_check->isChecked(), widgets_.ignore_width_check->isChecked(),
            widgets_.ignore_kana_check->isChecked()};
}

std::string FileSearchApp::status_text() const { return widgets_.status_label->text().toStdString(); }

void FileSearchApp::set_status(const std::string& text) { widgets_.status_label->setText(q(text)); }

void FileSearchApp::show_pending_redraws() {
    // Paints the changed widgets now instead of when the event loop next runs,
    // without handling any input meanwhile.
    if (root_ && root_->isVisible()) root_->repaint();
}

std::vector<ResultRow> FileSearchApp::shown_rows() const { return widgets_.model->rows(); }

std::vector<ResultRow> FileSearchApp::selected_rows() const {
    std::vector<ResultRow> out;
    const QModelIndexList selected = widgets_.tree->selectionModel()->selectedRows();
    std::vector<int> indexes;
    for (const QModelIndex& i : selected) indexes.push_back(i.row());
    std::sort(indexes.begin(), indexes.end());
    for (int i : indexes) out.push_back(widgets_.model->row(i));
    return out;
}

std::string FileSearchApp::history_shown_text() const { return history_shown_; }

}  // namespace lumerith
