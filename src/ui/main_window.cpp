#include "ui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <string>

#include "formats/formats.h"
#include "results/filter.h"
#include "ui/colours.h"
#include "ui/controls_scroll_area.h"
#include "ui/keyword_highlight_delegate.h"
#include "ui/qt_text.h"
#include "ui/result_table_model.h"
#include "ui/search_progress.h"
#include "ui/texts.h"
#include "ui/weighted_row_layout.h"
#include "ui/widgets.h"

namespace lumerith {

namespace {

// The column of ResultRow::preview.
constexpr int PREVIEW_COLUMN = 5;

// The image area's label. The folder area is as tall as its five folder rows;
// an image taller than the room left there is drawn scaled down to fit it,
// its proportions kept, while the label keeps the image as given.
class FittingImageLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override {
        const QPixmap image = pixmap();
        const QRect room = contentsRect();
        if (image.isNull() || (image.width() <= room.width() && image.height() <= room.height())) {
            QLabel::paintEvent(e);
            return;
        }
        const QSize size = image.size().scaled(room.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QRect target(QPoint(0, 0), size);
        target.moveCenter(room.center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, image);
    }
};

void build_folder_area(QGroupBox* area, MainWindowWidgets& w) {
    auto* columns = new WeightedRowLayout(area);
    // A 5-pixel margin around each column: 5 at the edges, 10 between two.
    columns->setContentsMargins(5, 3, 5, 3);
    columns->setSpacing(10);

    QFrame* left = plain_frame(area, "folderColumn");
    auto* rows = new QVBoxLayout(left);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < FOLDER_FIELD_COUNT; ++i) {
        QFrame* row = plain_frame(left, "folderRow");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(5, 1, 5, 1);
        h->setSpacing(0);
        h->addWidget(
            new QLabel(q(texts::LABEL_FOLDER_PREFIX) + QString::number(i + 1) + q(texts::LABEL_FOLDER_SUFFIX), row));
        h->addSpacing(5);
        auto* folder = entry("folderEntry", 60, row);
        folder->setObjectName(QStringLiteral("folderEntry%1").arg(i + 1));
        h->addWidget(folder);
        h->addSpacing(5);
        auto* browse = button(texts::BUTTON_BROWSE, "browseButton", row);
        browse->setObjectName(QStringLiteral("browseButton%1").arg(i + 1));
        h->addWidget(browse);
        h->addSpacing(3);
        auto* clear = button(texts::BUTTON_CLEAR, "clearButton", row);
        clear->setObjectName(QStringLiteral("clearFolderButton%1").arg(i + 1));
        h->addWidget(clear);
        h->addStretch(1);
        rows->addWidget(row);
        w.folder_entries[static_cast<std::size_t>(i)] = folder;
        w.browse_buttons[static_cast<std::size_t>(i)] = browse;
        w.clear_buttons[static_cast<std::size_t>(i)] = clear;
    }
    rows->addStretch(1);

    QFrame* centre = plain_frame(area, "displayTextColumn");
    auto* c = new QVBoxLayout(centre);
    c->setContentsMargins(0, 5, 0, 5);
    w.text_display_label = new QLabel(q(texts::TEXT_UNSET), centre);
    w.text_display_label->setObjectName(QStringLiteral("textDisplayLabel"));
    w.text_display_label->setAlignment(Qt::AlignCenter);
    w.text_display_label->setTextFormat(Qt::PlainText);
    c->addWidget(w.text_display_label);

    QFrame* right = plain_frame(area, "imageColumn");
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 5, 0, 5);
    w.main_image_label = new FittingImageLabel(q(texts::IMAGE_UNSET), right);
    w.main_image_label->setObjectName(QStringLiteral("mainImageLabel"));
    w.main_image_label->setAlignment(Qt::AlignCenter);
    r->addWidget(w.main_image_label);

    columns->addWidget(left, 3);
    columns->addWidget(centre, 2);
    columns->addWidget(right, 1);
    // A large display text or image must not push the controls below them
    // out of sight on a laptop screen: the five folder rows set the height.
    columns->set_height_from_first(true);
}

// The grid of the keyword, filter and overlay areas: 5 pixels around every
// cell (2 above and below in row 1): 10 between two columns, 7 between the rows.
QGridLayout* area_grid(QGroupBox* area) {
    auto* g = new QGridLayout(area);
    g->setContentsMargins(5, 2, 5, 2);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    return g;
}

// "区別しない:" and its three check boxes, all off at start, from `column` on
// in `row`. Beside the AND/OR row rather than under it: a row more would make
// the upper areas scroll on a 1366x768 screen maximised under a title bar.
void build_ignore_row(QGroupBox* area, QGridLayout* g, int row, int column, MainWindowWidgets& w) {
    g->addWidget(label(texts::LABEL_IGNORE, area), row, column, Qt::AlignRight | Qt::AlignVCenter);
    auto* boxes = new QWidget(area);
    auto* bh = new QHBoxLayout(boxes);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(10);
    const auto check = [&](const char* text, const char* name) {
        auto* c = new QCheckBox(q(text), boxes);
        c->setObjectName(QString::fromLatin1(name));
        bh->addWidget(c);
        return c;
    };
    w.ignore_case_check = check(texts::CHECK_IGNORE_CASE, "ignoreCaseCheck");
    w.ignore_width_check = check(texts::CHECK_IGNORE_WIDTH, "ignoreWidthCheck");
    w.ignore_kana_check = check(texts::CHECK_IGNORE_KANA, "ignoreKanaCheck");
    g->addWidget(boxes, row, column + 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

void build_keyword_area(QGroupBox* area, MainWindowWidgets& w) {
    QGridLayout* g = area_grid(area);

    g->addWidget(label(texts::LABEL_KEYWORD, area), 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    w.keyword_entry = entry("keywordEntry", 40, area);
    g->addWidget(w.keyword_entry, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    w.search_button = button(texts::BUTTON_SEARCH, "searchButton", area);
    g->addWidget(w.search_button, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
    g->addWidget(label(texts::LABEL_HISTORY, area), 0, 3, Qt::AlignRight | Qt::AlignVCenter);
    w.history_combo = read_only_list("historyCombo", 30, area);
    g->addWidget(w.history_combo, 0, 4, Qt::AlignLeft | Qt::AlignVCenter);
    w.clear_history_button = button(texts::BUTTON_CLEAR_HISTORY, "clearHistoryButton", area);
    g->addWidget(w.clear_history_button, 0, 5, Qt::AlignLeft | Qt::AlignVCenter);
    w.settings_button = button(texts::BUTTON_SETTINGS, "settingsButton", area);
    g->addWidget(w.settings_button, 0, 6, Qt::AlignCenter);

    g->addWidget(label(texts::LABEL_MODE, area), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* radios = new QWidget(area);
    auto* rh = new QHBoxLayout(radios);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(10);
    w.and_radio = new QRadioButton(q(texts::RADIO_AND), radios);
    w.and_radio->setObjectName(QStringLiteral("andRadio"));
    w.or_radio = new QRadioButton(q(texts::RADIO_OR), radios);
    w.or_radio->setObjectName(QStringLiteral("orRadio"));
    w.mode_group = new QButtonGroup(area);
    w.mode_group->addButton(w.and_radio);
    w.mode_group->addButton(w.or_radio);
    w.and_radio->setChecked(true);
    rh->addWidget(w.and_radio);
    rh->addWidget(w.or_radio);
    g->addWidget(radios, 1, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    g->addWidget(label(texts::HINT_KEYWORDS, area), 1, 3, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    build_ignore_row(area, g, 1, 5, w);
    // Above the "区別しない" boxes, in the width they already take: a row of
    // its own would make the window taller than a laptop's screen.
    w.ocr_check = new QCheckBox(q(texts::CHECK_OCR), area);
    w.ocr_check->setObjectName(QStringLiteral("ocrCheck"));
    g->addWidget(w.ocr_check, 0, 7, Qt::AlignLeft | Qt::AlignVCenter);
    g->setColumnStretch(7, 1);
}

void build_filter_area(QGroupBox* area, MainWindowWidgets& w) {
    QGridLayout* g = area_grid(area);

    g->addWidget(label(texts::LABEL_FILTER_EXT, area), 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    w.filter_ext_combo = read_only_list("filterExtCombo", 10, area);
    offer_extensions(w.filter_ext_combo, false);
    g->addWidget(w.filter_ext_combo, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    g->addWidget(label(texts::LABEL_FILTER_NAME, area), 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    w.filter_name_entry = entry("filterNameEntry", 25, area);
    g->addWidget(w.filter_name_entry, 0, 3, Qt::AlignLeft | Qt::AlignVCenter);
    w.filter_unique_check = new QCheckBox(q(texts::CHECK_ONE_PER_FILE), area);
    w.filter_unique_check->setObjectName(QStringLiteral("filterUniqueCheck"));
    g->addWidget(w.filter_unique_check, 0, 4, Qt::AlignLeft | Qt::AlignVCenter);
    w.apply_filter_button = button(texts::BUTTON_APPLY_FILTER, "applyFilterButton", area);
    g->addWidget(w.apply_filter_button, 0, 5, Qt::AlignLeft | Qt::AlignVCenter);

    w.print_selected_button = button(texts::BUTTON_PRINT_SELECTED, "printSelectedButton", area);
    g->addWidget(w.print_selected_button, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    w.print_all_button = button(texts::BUTTON_PRINT_ALL, "printAllButton", area);
    g->addWidget(w.print_all_button, 1, 2, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    g->setColumnStretch(6, 1);
}

void build_overlay_area(QGroupBox* area, MainWindowWidgets& w) {
    QGridLayout* g = area_grid(area);

    static constexpr const char* ROW_LABELS[2] = {texts::LABEL_OVERLAY_SAVE, texts::LABEL_OVERLAY_PRINT};
    static constexpr const char* BUTTONS[3] = {texts::BUTTON_WATERMARK, texts::BUTTON_TEMPLATE,
                                               texts::BUTTON_WATERMARK_TEMPLATE};
    static constexpr const char* NAMES[2][3] = {
        {"watermarkSelectedButton", "templateSelectedButton", "watermarkTemplateSelectedButton"},
        {"watermarkPrintAllButton", "templatePrintAllButton", "watermarkTemplatePrintAllButton"},
    };
    for (int r = 0; r < 2; ++r) {
        g->addWidget(label(ROW_LABELS[r], area), r, 0, Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 3; ++c) {
            QPushButton* b = button(BUTTONS[c], NAMES[r][c], area);
            set_button_chars(b, 28);
            g->addWidget(b, r, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
            w.overlay_buttons[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = b;
        }
    }
    // 10 pixels on each side of the settings button: the grid gives 5.
    auto* holder = new QWidget(area);
    auto* hh = new QHBoxLayout(holder);
    hh->setContentsMargins(5, 0, 5, 0);
    w.overlay_settings_button = button(texts::BUTTON_OVERLAY_SETTINGS, "overlaySettingsButton", holder);
    w.overlay_settings_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    hh->addWidget(w.overlay_settings_button);
    g->addWidget(holder, 0, 4, 2, 1, Qt::AlignLeft);
    g->setColumnStretch(5, 1);
}

void build_result_area(QFrame* area, MainWindowWidgets& w) {
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    w.model = new ResultTableModel(area);
    w.tree = new QTableView(area);
    w.tree->setObjectName(QStringLiteral("resultTree"));
    w.tree->setModel(w.model);
    w.tree->setSortingEnabled(false);
    w.tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    w.tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w.tree->setShowGrid(false);
    w.tree->setWordWrap(false);
    w.tree->setAlternatingRowColors(false);
    w.tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w.tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w.tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Only the headings row: no row numbers at the side.
    w.tree->verticalHeader()->hide();
    // Fixed row heights keep appending and scrolling cheap with many rows.
    w.tree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    w.tree->verticalHeader()->setDefaultSectionSize(w.tree->fontMetrics().height() + 4);
    QHeaderView* header = w.tree->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    w.tree->setContextMenuPolicy(Qt::CustomContextMenu);
    w.row_menu = make_row_menu(w.tree);
    // Keywords in bold and colour in the previews; the cells' texts stay.
    w.preview_delegate = new KeywordHighlightDelegate(w.tree);
    w.tree->setItemDelegateForColumn(PREVIEW_COLUMN, w.preview_delegate);
    // The columns keep their widths; a narrower table scrolls sideways.
    for (std::size_t i = 0; i < RESULT_COLUMN_COUNT; ++i)
        header->resizeSection(static_cast<int>(i), RESULT_COLUMNS[i].pixel_width);
    // However short the window, the table shows its headings and at least
    // MIN_VISIBLE_ROWS whole rows; the upper areas scroll instead.
    w.tree->setMinimumHeight(header->sizeHint().height() +
                             MIN_VISIBLE_ROWS * w.tree->verticalHeader()->defaultSectionSize() +
                             w.tree->horizontalScrollBar()->sizeHint().height() + 2 * w.tree->frameWidth());
    v->addWidget(w.tree);
}

// A flat button drawn as a link (the theme's link colour, underlined) under
// the pointing hand, so that it is seen to open something.
void show_as_link(QPushButton* b) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QFont font = b->font();
    font.setUnderline(true);
    b->setFont(font);
    QPalette p = b->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::ButtonText, QApplication::palette().color(group, QPalette::Link));
    }
    b->setPalette(p);
}

void build_bottom_bar(QFrame* bar, MainWindowWidgets& w) {
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(5);
    w.cancel_button = button(texts::BUTTON_CANCEL, "cancelButton", bar);
    w.cancel_button->setEnabled(false);
    w.export_button = button(texts::BUTTON_EXPORT, "exportButton", bar);
    w.cache_button = button(texts::BUTTON_CACHE, "cacheButton", bar);
    w.quit_button = button(texts::BUTTON_QUIT, "quitButton", bar);
    w.status_label = new QLabel(q(texts::STATUS_IDLE), bar);
    w.status_label->setObjectName(QStringLiteral("statusLabel"));
    w.status_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.status_label->setTextFormat(Qt::PlainText);
    // A long status must not widen the window.
    w.status_label->setMinimumWidth(1);
    w.status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    w.progress_bar = make_search_progress_bar(bar);
    w.failed_files_button = button("", "failedFilesButton", bar);
    w.failed_files_button->setFlat(true);
    w.failed_files_button->hide();
    h->addWidget(w.cancel_button);
    h->addWidget(w.export_button);
    h->addWidget(w.cache_button);
    h->addWidget(w.quit_button);
    h->addWidget(w.status_label, 1);
    h->addWidget(w.failed_files_button);
    h->addWidget(w.progress_bar);
}

}  // namespace

void offer_extensions(QComboBox* combo, bool images) {
    const QString chosen = combo->currentText();
    std::set<std::string, std::less<>> exts = TARGET_EXTS;
    if (images) exts.insert(OCR_EXTS.begin(), OCR_EXTS.end());
    combo->clear();
    combo->addItem(q(ALL_EXTENSIONS));
    for (const std::string& ext : exts) combo->addItem(q(ext));
    combo->setCurrentIndex(std::max(0, combo->findText(chosen)));
}

MainWindowWidgets build_main_window(QMainWindow* root) {
    MainWindowWidgets w;
    auto* central = new QWidget(root);
    central->setObjectName(QStringLiteral("central"));
    mark_plain_frame(central);
    auto* stack = new QVBoxLayout(central);
    // 10 pixels left and right of every area, 5 between two areas, so that a
    // laptop screen shows every control and eight result rows at once.
    stack->setContentsMargins(10, 5, 10, 5);
    stack->setSpacing(5);

    // The four upper areas scroll together when the window is too short for
    // them and the result table's rows; where there is room they never do.
    QFrame* controls = plain_frame(central, "controlsArea");
    auto* upper = new QVBoxLayout(controls);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(5);
    QGroupBox* folders = labelled_frame(texts::CAPTION_FOLDERS, "folderArea", controls);
    build_folder_area(folders, w);
    QGroupBox* keywords = labelled_frame(texts::CAPTION_KEYWORDS, "keywordArea", controls);
    build_keyword_area(keywords, w);
    QGroupBox* filter = labelled_frame(texts::CAPTION_FILTER, "filterArea", controls);
    build_filter_area(filter, w);
    QGroupBox* overlay = labelled_frame(texts::CAPTION_OVERLAY, "overlayArea", controls);
    build_overlay_area(overlay, w);
    upper->addWidget(folders, 0);
    upper->addWidget(keywords, 0);
    upper->addWidget(filter, 0);
    upper->addWidget(overlay, 0);
    // At its shortest it still shows the whole folder area.
    w.controls_area = new ControlsScrollArea(controls, folders->sizeHint().height(), central);
    w.controls_area->setObjectName(QStringLiteral("controlsScrollArea"));
    mark_plain_frame(w.controls_area);
    QFrame* results = plain_frame(central, "resultArea");
    build_result_area(results, w);
    QFrame* bottom = plain_frame(central, "bottomBar");
    build_bottom_bar(bottom, w);

    stack->addWidget(w.controls_area, 0);
    stack->addWidget(results, 1);
    stack->addWidget(bottom, 0);
    root->setCentralWidget(central);

    mark_plain_frame(root);
    apply_colours(root);
    // The history list shows the entry picked last even after its entries were
    // replaced (as placeholder text then); it must look like any chosen entry.
    QPalette history = w.history_combo->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        history.setColor(group, QPalette::PlaceholderText, history.color(group, QPalette::ButtonText));
    }
    w.history_combo->setPalette(history);
    show_as_link(w.failed_files_button);
    return w;
}

}  // namespace lumerith
