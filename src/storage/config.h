// The data folder, config.json and the working copies of the settings.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumerith {

// The content of config.json: keys in file order; unknown keys are carried along.
using AppConfig = nlohmann::ordered_json;

inline constexpr int FOLDER_FIELD_COUNT = 5;
using FolderFields = std::array<std::string, FOLDER_FIELD_COUNT>;

struct DisplaySettings {
    std::string display_text;
    std::string display_font_family = "Meiryo";
    int display_font_size = 10;
    std::string image_path;

    bool operator==(const DisplaySettings&) const = default;
};

struct OverlaySettings {
    std::string wm_text = "SAMPLE";
    std::string wm_font_family = "MS ゴシック";
    int wm_fontsize = 24;
    double wm_pos_x_pct = 50.0;
    double wm_pos_y_pct = 50.0;
    std::string overlay_template_path;
    double overlay_offset_x = 0.0;
    double overlay_offset_y = 0.0;

    bool operator==(const OverlaySettings&) const = default;
};

// What the application object takes from config.json when it starts.
struct StartupSettings {
    FolderFields folders;
    DisplaySettings display;
    OverlaySettings overlay;
    // `text_cache_enabled`: whether searches use the text cache (and a team's
    // index). Only a stored false turns it off.
    bool text_cache_enabled = true;
    // `ocr_enabled`: whether searches read pictures by character recognition.
    // Only a stored true turns it on.
    bool ocr_enabled = false;
};

// %APPDATA%\Corvanta\FileSearchTool (home folder when APPDATA is unset or
// empty); created with its parents on every call. Never throws: a folder that
// cannot be created is reported and its path still returned.
std::string get_appdata_dir();
// The same folder's path, without creating it: for reading what may be there.
std::string appdata_dir_path();
std::string get_config_path();
// The print log's path in the data folder (created when missing).
std::string get_print_history_path();
// The resource folder (the executable's data folder when packaged, otherwise
// the current working directory, absolute) joined with `relative`.
std::string resource_path(std::string_view relative);

// The parsed config.json, or an empty object when it is missing, unreadable,
// damaged or not an object. Never reports a failure.
AppConfig load_config();
// Writes the whole object through a temporary file renamed over config.json.
// A failure is reported to the error stream and otherwise ignored.
void save_config(const AppConfig& config);
// The exact bytes save_config writes for `config`.
std::string serialize_config(const AppConfig& config);

// The start-up reading rules: defaults for absent keys, the numeric conversions,
// the first five folders.
StartupSettings read_startup_settings(const AppConfig& config);

// Text holding a plain decimal number, white space around it allowed: sign,
// digits with at most one decimal point, exponent ("30", " -5.5 ", ".5",
// "1e3"); nothing when it holds anything else (inf, nan, "12abc") or when
// the value is not a finite double. The stored numbers' rule, also used by
// the settings windows' number fields.
std::optional<double> read_decimal(std::string_view text);

// The read-modify-write rule every writer follows: load, set own keys, save.
void update_config(const std::function<void(AppConfig&)>& set_keys);

// A text that reads as a whole decimal number: an optional sign and ASCII
// digits, white space allowed around ("12", " -5 "); nothing for "12.5", for
// an empty text and for a value outside int.
std::optional<int> parse_whole_number(std::string_view text);

// The writers' key sets.
void set_folder_keys(AppConfig& config, const FolderFields& folders);
void set_display_keys(AppConfig& config, const DisplaySettings& display);
// The image choice stores the image alone.
void set_image_path_key(AppConfig& config, const std::string& image_path);
void set_overlay_keys(AppConfig& config, const OverlaySettings& overlay);
// The cache window's check box.
void set_text_cache_key(AppConfig& config, bool enabled);
// The search's OCR check box, stored when a search starts.
void set_ocr_key(AppConfig& config, bool enabled);

// `text_cache_enabled` of config.json as it stands, read without creating the
// data folder (for lumerith-search, which otherwise leaves it alone).
bool stored_text_cache_enabled();

}  // namespace lumerith
