// The text cache window ("文字キャッシュ"): what the cache keeps and why, its
// folder and size, the switch that turns it off, the button that empties it,
// and the team's index when one is set. Modeless, one at a time; the window
// only shows what FileSearchApp gives it and reports the user's choices.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumerith {

struct CacheWindowState {
    std::string folder;
    std::uint64_t bytes = 0;
    bool enabled = true;              // "キャッシュを使う"
    bool off_by_environment = false;  // LUMERITH_CACHE=off
    // The team's index, as it may be shown (no password); none: the local cache.
    std::optional<std::string> index_address;
    bool may_clear = true;  // not while a search runs
};

// "548.2 MB（574,812,160 バイト）", "512 バイト".
std::string cache_size_text(std::uint64_t bytes);
// The team's index line's value.
std::string shared_index_text(const CacheWindowState& state);

class CacheWindow final : public QDialog {
    Q_OBJECT
public:
    explicit CacheWindow(QWidget* owner);
    void show_state(const CacheWindowState& state);

    QCheckBox* use_check() const { return use_check_; }
    QPushButton* clear_button() const { return clear_button_; }
    QLabel* folder_label() const { return folder_label_; }
    QLabel* size_label() const { return size_label_; }
    QLabel* index_label() const { return index_label_; }
    QLabel* environment_label() const { return environment_label_; }

private:
    QCheckBox* use_check_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QLabel* folder_label_ = nullptr;
    QLabel* size_label_ = nullptr;
    QLabel* index_label_ = nullptr;
    QLabel* environment_label_ = nullptr;
};

}  // namespace lumerith
