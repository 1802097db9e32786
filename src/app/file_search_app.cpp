#include "app/file_search_app.h"

#include <QAction>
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
#include <filesystem>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/report.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/folder_drop.h"
#include "ui/result_table_model.h"
#include "ui/text_wrap.h"
#include "ui/texts.h"

namespace lumerith {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool path_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(fs_path(path), ec);
}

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
    : root(root_window), dialogs_(dialogs), shell_(shell) {
    // 1. Title.
    root->setWindowTitle(QString::fromUtf8(texts::APP_NAME));
    // 2. Maximised; the toolkit takes the state as a request, so the normal
    // size below is what remains where the platform does not maximise. That
    // size never exceeds the screen's available area.
    QSize normal(NORMAL_WIDTH, NORMAL_HEIGHT);
    if (const QScreen* screen = root->screen()) normal = normal.boundedTo(screen->availableGeometry().size());
    root->resize(normal);
    root->setWindowState(root->windowState() | Qt::WindowMaximized);
    // 3. The plain theme; the colours go on with the widgets (step 10).
    select_default_theme();
    // 4. Icon, when the file is there; a file that does not load is ignored.
    try {
        const std::string icon_path = resource_path(ICON_FILE_NAME);
        if (path_exists(icon_path)) {
            const QIcon icon(q(icon_path));
            if (!icon.isNull()) root->setWindowIcon(icon);
        }
    } catch (...) {
        // The platform's default icon stays.
    }
    // 5.-9. State, settings, search state, folder fields.
    const StartupSettings startup = read_startup_settings(load_config());
    display_settings = startup.display;
    overlay_settings = startup.overlay;
    poll_timer = new QTimer(this);
    poll_timer->setSingleShot(true);
    connect(poll_timer, &QTimer::timeout, this, &FileSearchApp::process_queue);
    // 10. Widgets.
    build_widgets(startup.folders);
    // 11. History list.
    refresh_history();
    // 12. Image.
    if (!display_settings.image_path.empty()) _set_main_image(display_settings.image_path);
    // 13. Display text.
    update_display_text_area();
    settle_minimum_size(root);
}

FileSearchApp::~FileSearchApp() {
    // The table reads `results`, which goes with this object; the window may stay.
    if (root && w.model) w.model->bind_results(nullptr);
    // An open overlay settings window calls back into this object: it goes
    // too, unsaved, as when the main window goes.
    delete overlay_window.data();
}

void FileSearchApp::build_widgets(const FolderFields& folders) {
    w = build_main_window(root);
    w.model->bind_results(&results);
    for (std::size_t i = 0; i < folders.size(); ++i) w.folder_entries[i]->setText(q(folders[i]));
    connect_commands();
}

void FileSearchApp::connect_commands() {
    for (int i = 0; i < FOLDER_FIELD_COUNT; ++i) {
        const auto k = static_cast<std::size_t>(i);
        connect(w.browse_buttons[k], &QPushButton::clicked, this, [this, i] { browse_folder(i); });
        connect(w.clear_buttons[k], &QPushButton::clicked, this, [this, i] { clear_single_folder(i); });
    }
    connect(w.search_button, &QPushButton::clicked, this, &FileSearchApp::start_search);
    connect(w.history_combo, &QComboBox::activated, this, [this](int) { on_history_selected(); });
    connect(w.clear_history_button, &QPushButton::clicked, this, &FileSearchApp::clear_history);
    connect(w.settings_button, &QPushButton::clicked, this, &FileSearchApp::open_settings);
    connect(w.apply_filter_button, &QPushButton::clicked, this, &FileSearchApp::apply_filter);
    connect(w.print_selected_button, &QPushButton::clicked, this, &FileSearchApp::print_selected_files);
    connect(w.print_all_button, &QPushButton::clicked, this, &FileSearchApp::print_all_files);
    using Command = void (FileSearchApp::*)();
    static constexpr Command OVERLAY_COMMANDS[2][3] = {
        {&FileSearchApp::add_watermark_to_selected_pdfs, &FileSearchApp::overlay_template_on_selected_pdfs,
         &FileSearchApp::add_watermark_and_template_to_selected_pdfs},
        {&FileSearchApp::add_watermark_and_print_all_pdfs, &FileSearchApp::overlay_template_and_print_all_pdfs,
         &FileSearchApp::add_watermark_and_template_and_print_all_pdfs},
    };
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            connect(w.overlay_buttons[r][c], &QPushButton::clicked, this, OVERLAY_COMMANDS[r][c]);
        }
    }
    connect(w.overlay_settings_button, &QPushButton::clicked, this, &FileSearchApp::open_overlay_settings);
    connect(w.cancel_button, &QPushButton::clicked, this, &FileSearchApp::cancel_searching);
    connect(w.export_button, &QPushButton::clicked, this, &FileSearchApp::export_csv);
    // "終了" closes the window; main ends the program when the window is gone.
    connect(w.quit_button, &QPushButton::clicked, root, &QWidget::close);
    // Enter in the keyword field is deliberately not bound; Enter on the
    // result table opens the selected row as a double click does.
    w.tree->viewport()->installEventFilter(this);
    w.tree->installEventFilter(this);
    connect(w.tree, &QWidget::customContextMenuRequested, this, &FileSearchApp::on_tree_context_menu);
    connect(w.row_menu.open, &QAction::triggered, this, &FileSearchApp::open_menu_row);
    connect(w.row_menu.open_folder, &QAction::triggered, this, &FileSearchApp::open_containing_folder);
    connect(w.row_menu.copy_paths, &QAction::triggered, this, &FileSearchApp::copy_selected_paths);
    // Folders dragged onto the folder fields.
    for (int i = 0; i < FOLDER_FIELD_COUNT; ++i) {
        new FolderDropFilter(w.folder_entries[static_cast<std::size_t>(i)], i,
                             [this](int index, const QString& folder) { drop_folder(index, folder.toStdString()); });
    }
}

bool FileSearchApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && w.tree && watched == w.tree) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_tree_return_pressed();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && w.tree && watched == w.tree->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            on_tree_double_click(static_cast<int>(mouse->position().y()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FileSearchApp::update_display_text_area() {
    QLabel* label = w.text_display_label;
    if (!label) return;
    const QString text = display_settings.display_text.empty() ? QString::fromUtf8(texts::TEXT_UNSET)
                                                               : q(display_settings.display_text);
    // An unknown family gets the toolkit's substitute.
    QFont font(q(display_settings.display_font_family));
    if (display_settings.display_font_size > 0) font.setPointSize(display_settings.display_font_size);
    label->setFont(font);
    label->setText(wrap_text(text, font, DISPLAY_WRAP_WIDTH));
}

void FileSearchApp::_set_main_image(const std::string& path) { _show_image(w.main_image_label, main_image, path); }

void FileSearchApp::_show_image(QLabel* label, QImage& shown, const std::string& path) {
    if (!label) return;
    if (!path_exists(path)) {
        shown = QImage();
        label->setPixmap(QPixmap());
        label->setText(QString::fromUtf8(texts::IMAGE_UNSET));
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
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = w.folder_entries[i]->text().toStdString();
    return fields;
}

std::string FileSearchApp::keyword_text() const { return w.keyword_entry->text().toStdString(); }

SearchMode FileSearchApp::search_mode() const {
    return w.or_radio->isChecked() ? SearchMode::any_keyword : SearchMode::all_keywords;
}

std::string FileSearchApp::status_text() const { return w.status_label->text().toStdString(); }

void FileSearchApp::set_status(const std::string& text) { w.status_label->setText(q(text)); }

void FileSearchApp::show_pending_redraws() {
    // Paints the changed widgets now instead of when the event loop next runs,
    // without handling any input meanwhile.
    if (root && root->isVisible()) root->repaint();
}

std::vector<ResultRow> FileSearchApp::shown_rows() const { return w.model->rows(); }

std::vector<ResultRow> FileSearchApp::selected_rows() const {
    std::vector<ResultRow> out;
    const QModelIndexList selected = w.tree->selectionModel()->selectedRows();
    std::vector<int> indexes;
    for (const QModelIndex& i : selected) indexes.push_back(i.row());
    std::sort(indexes.begin(), indexes.end());
    for (int i : indexes) out.push_back(w.model->row(i));
    return out;
}

std::string FileSearchApp::history_shown_text() const { return history_shown_; }

}  // namespace lumerith
