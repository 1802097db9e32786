/*
 * Builds the modeless text cache dialog and turns a CacheWindowState into what it shows. The
 * constructor creates the widgets with empty values, and show_state then fills them and can be
 * called again whenever the state changes. Two free functions produce the size and index texts
 * from plain values, without needing a window. Nothing here touches the cache itself: the check
 * box and the clear button are left unconnected, and the accessors let the owner attach to them.
 */
#include "ui/cache_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdio>

#include "ui/colours.h"
#include "ui/qt_text.h"
#include "ui/texts.h"
#include "ui/widgets.h"

namespace lumerith {

namespace {

// Wide enough for the explanation in two lines and a long folder path.
constexpr int TEXT_WIDTH = 520;

// A comma goes in wherever a multiple of three digits is still to come: 1234567 gets one before
// index 1 (six left) and one before index 4 (three left), giving 1,234,567.
std::string grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

QLabel* value_label(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Folder paths and addresses are shown literally; Qt's automatic detection could take some of
    // them for markup.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// 574812160 is divided by 1024 to 561340 KB and again to 548.18, shown as 548.2 MB with the exact
// count after it. Below 1024 the exact count stands alone.
std::string cache_size_text(std::uint64_t bytes) {
    const std::string exact = grouped(bytes) + texts::CACHE_SIZE_BYTES;
    if (bytes < 1024) return exact;
    static constexpr const char* UNITS[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit, so larger sizes simply show 1024 TB or more.
    while (value >= 1024 && unit + 1 < std::size(UNITS)) {
        value /= 1024;
        ++unit;
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f %s", value, UNITS[unit]);
    return std::string(shown) + "（" + exact + "）";
}

std::string shared_index_text(const CacheWindowState& state) {
    if (!state.index_address) return texts::SHARED_INDEX_NONE;
    // The environment setting overrides the switch: an index is named as in use only when both
    // allow the cache.
    const bool used = state.enabled && !state.off_by_environment;
    return std::string(used ? texts::SHARED_INDEX_IN_USE_PREFIX : texts::SHARED_INDEX_UNUSED_PREFIX) +
           *state.index_address + texts::SHARED_INDEX_SUFFIX;
}

CacheWindow::CacheWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("cacheWindow"));
    setWindowTitle(q(texts::CACHE_WINDOW_TITLE));
    // Closing destroys the dialog, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(8);
    QLabel* explanation = label(texts::CACHE_EXPLANATION, this);
    explanation->setObjectName(QStringLiteral("cacheExplanation"));
    explanation->setWordWrap(true);
    explanation->setFixedWidth(TEXT_WIDTH);
    v->addWidget(explanation);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    folder_label_ = value_label("cacheFolderLabel", this);
    size_label_ = value_label("cacheSizeLabel", this);
    index_label_ = value_label("sharedIndexLabel", this);
    int row = 0;
    for (auto [caption, value] :
         {std::pair{texts::LABEL_CACHE_FOLDER, folder_label_}, std::pair{texts::LABEL_CACHE_SIZE, size_label_},
          std::pair{texts::LABEL_SHARED_INDEX, index_label_}}) {
        grid->addWidget(label(caption, this), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    use_check_ = new QCheckBox(q(texts::CHECK_USE_CACHE), this);
    use_check_->setObjectName(QStringLiteral("useCacheCheck"));
    v->addWidget(use_check_);
    environment_label_ = label(texts::CACHE_OFF_BY_ENVIRONMENT, this);
    environment_label_->setObjectName(QStringLiteral("cacheOffByEnvironment"));
    environment_label_->setWordWrap(true);
    // Stays hidden until show_state learns that the environment turned the cache off.
    environment_label_->hide();
    v->addWidget(environment_label_);

    auto* buttons = new QHBoxLayout;
    clear_button_ = button(texts::BUTTON_CLEAR_CACHE, "clearCacheButton", this);
    QPushButton* close = button(texts::BUTTON_CLOSE, "cacheCloseButton", this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(clear_button_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    v->addLayout(buttons);
    // The dialog keeps to its layout's preferred size, so it grows when the environment note
    // appears and the user cannot resize it.
    v->setSizeConstraint(QLayout::SetFixedSize);

    mark_plain_frame(this);
    // Comes after all widgets are made, because it colours only the children that exist at the
    // time of the call.
    apply_colours(this);
}

void CacheWindow::show_state(const CacheWindowState& state) {
    folder_label_->setText(q(state.folder));
    size_label_->setText(q(cache_size_text(state.bytes)));
    index_label_->setText(q(shared_index_text(state)));
    {
        // setChecked would otherwise emit toggled, and a listener could take a refresh for the
        // user's own choice. The block ends with this scope.
        const QSignalBlocker quiet(use_check_);
        use_check_->setChecked(state.enabled);
    }
    environment_label_->setVisible(state.off_by_environment);
    clear_button_->setEnabled(state.may_clear);
}

}  // namespace lumerith
