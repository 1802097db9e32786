// The window side of the text cache: the "文字キャッシュ" window, its switch
// (stored as text_cache_enabled, obeyed by the next search) and emptying the
// cache as lumerith-search --cache-clear does.
#include <QCheckBox>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/file_search_app.h"
#include "cache/cache_usage.h"
#include "cache/open_cache.h"
#include "cache/text_cache.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "results/search_wording.h"
#include "storage/config.h"
#include "storage/index_url.h"
#include "ui/dialogs.h"
#include "ui/texts.h"

namespace lumerith {

void FileSearchApp::open_cache_window() {
    if (cache_window_) {
        cache_window_->raise();
        cache_window_->activateWindow();
        return;
    }
    cache_window_ = new CacheWindow(root_);
    connect(cache_window_->use_check(), &QCheckBox::toggled, this, &FileSearchApp::set_text_cache_enabled);
    connect(cache_window_->clear_button(), &QPushButton::clicked, this, &FileSearchApp::clear_text_cache);
    _refresh_cache_window();
    cache_window_->show();
}

void FileSearchApp::_refresh_cache_window() {
    if (!cache_window_) return;
    CacheWindowState state;
    state.folder = cache_folder();
    state.bytes = text_cache_bytes(state.folder);
    state.enabled = text_cache_enabled_;
    state.off_by_environment = cache_off_by_environment();
    if (const std::optional<std::string> url = shared_index_url()) {
        state.index_address = index_address_without_password(*url);
    }
    state.may_clear = !search_->is_searching();
    cache_window_->show_state(state);
}

void FileSearchApp::set_text_cache_enabled(bool enabled) {
    text_cache_enabled_ = enabled;
    update_config([&](AppConfig& config) { set_text_cache_key(config, enabled); });
    _refresh_cache_window();
}

void FileSearchApp::clear_text_cache() {
    // A running search reads and fills the cache: its button is off meanwhile.
    if (search_->is_searching()) return;
    if (!dialogs_.ask_yes_no(texts::TITLE_CLEAR_CACHE, texts::ASK_CLEAR_CACHE)) return;
    std::string failure;
    // The last search's store lets go of the file first.
    search_->let_go_of_cache();
    std::error_code ec;
    if (std::filesystem::exists(fs_path(cache_folder()), ec)) {
        // As lumerith-search --cache-clear: whatever LUMERITH_CACHE says.
        const CacheClearing clearing = clear_local_text_cache();
        for (const StoreTrouble& t : clearing.troubles) report_problem("text cache", store_trouble_line(t));
        // What kept the text on disk, as --cache-clear says it.
        if (!clearing.cleared && !clearing.troubles.empty()) failure = store_trouble_line(clearing.troubles.back());
    }
    _refresh_cache_window();
    if (!failure.empty()) {
        dialogs_.error(texts::TITLE_ERROR, texts::MSG_CACHE_CLEAR_FAILED + failure);
        return;
    }
    dialogs_.information(texts::CACHE_WINDOW_TITLE, texts::MSG_CACHE_CLEARED);
}

}  // namespace lumerith
