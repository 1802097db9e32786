/*
 * Reads the JSON settings file into typed startup values and writes changed keys back. load_config
 * gives a JSON object, read_startup_settings copies the usable values over the defaults, and
 * update_config runs load, edit and save around a callback that typically uses the set_*_key(s)
 * functions. Reading is lenient: a missing key or unusable value leaves its default, and a file
 * that cannot be read counts as empty. The string keys are the only link between readers and
 * setters, so both sides must spell them alike.
 */
#include "storage/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "storage/stored_file.h"
#include "text/text.h"

namespace lumerith {

namespace {

using Json = nlohmann::ordered_json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Trimmed text holding a plain decimal number: sign, digits, fraction,
// exponent ("30", " -5.5 ", ".5", "1e3"). No words such as inf or nan.
std::optional<double> parse_decimal(std::string_view text) {
    // The scan checks the grammar first, because std::from_chars alone would accept "inf" and
    // "nan" and would stop quietly before trailing text.
    std::string_view s = trim_view(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // std::from_chars rejects a leading '+', so parsing starts after the sign and the last line
    // puts a minus back.
    const std::size_t number_start = i;
    std::size_t mantissa_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    }
    // Digits on either side of the point will do: ".5" and "5." pass, while "", "-" and "." stop
    // here. Past this line s is not empty, which the s[0] below relies on.
    if (mantissa_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exp_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == exp_start) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    double magnitude = 0;
    const char* first = s.data() + number_start;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(first, last, magnitude);
    // A well-formed number can still be out of double's range: "1e999" passes the scan but yields
    // nullopt here.
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(magnitude)) return std::nullopt;
    return s[0] == '-' ? -magnitude : magnitude;
}

std::optional<int> integer_value(const Json& v) {
    // The unsigned test comes first because is_number_integer() is also true for unsigned values,
    // and one above the int64 range would wrap when read as signed.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(i);
    }
    if (v.is_number_float()) {
        // Truncates toward zero before the range test: 12.9 gives 12, -12.9 gives -12. The test is
        // written as a negated "inside the range" so that NaN, which fails every comparison, is
        // rejected too.
        const double t = std::trunc(v.get<double>());
        // Outside int's range (or not finite) the value is unusable, not wrapped.
        if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(t);
    }
    // Text is stricter than a JSON number: 30.5 gives 30, but "30.5" gives nullopt because only a
    // sign and digits are accepted.
    if (v.is_string()) return parse_whole_number(v.get_ref<const std::string&>());
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<double> real_value(const Json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.is_string()) return parse_decimal(v.get_ref<const std::string&>());
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// The pointer leads into config, so it must not be kept across a change to it. A key stored as
// null gives a non-null pointer; callers sort that out by type.
const Json* find_key(const AppConfig& config, const char* key) {
    if (!config.is_object()) return nullptr;
    const auto it = config.find(key);
    return it == config.end() ? nullptr : &*it;
}

// A value of another type than text is taken as absent.
void read_text(const AppConfig& config, const char* key, std::string& field) {
    if (const Json* v = find_key(config, key); v && v->is_string()) field = v->get<std::string>();
}

// An absent or unusable value leaves field untouched, so the caller must put the default there
// beforehand.
void read_integer(const AppConfig& config, const char* key, int& field) {
    if (const Json* v = find_key(config, key))
        if (const auto i = integer_value(*v)) field = *i;
}

void read_real(const AppConfig& config, const char* key, double& field) {
    if (const Json* v = find_key(config, key))
        if (const auto d = real_value(*v)) field = *d;
}

// Only a stored false turns the cache off: an absent key, or a value the
// program never writes, leaves it on as it always was.
bool text_cache_enabled_in(const AppConfig& config) {
    // For instance 0, "false" and null all leave the cache on, since none of them is a JSON
    // boolean.
    const Json* enabled = find_key(config, "text_cache_enabled");
    return !(enabled && enabled->is_boolean() && !enabled->get<bool>());
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) { return parse_decimal(text); }

std::optional<int> parse_whole_number(std::string_view text) {
    std::string_view s = trim_view(text);
    bool negative = false;
    // Only one sign is removed, so "+-5" fails the digit check below.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!is_digit(c)) return std::nullopt;
    // The magnitude is held in 64 bits because that of the smallest int, 2147483648, does not fit
    // an int. Being non-negative, it can be negated without overflow; a digit run too long even
    // for 64 bits is caught through res.ec.
    std::int64_t magnitude = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (res.ec != std::errc()) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

// Only builds the path and creates nothing. An empty APPDATA counts as unset and falls back to the
// home directory.
std::string appdata_dir_path() {
    const std::optional<std::string> appdata = get_env("APPDATA");
    const std::string base = appdata && !appdata->empty() ? *appdata : home_dir();
    return join_native(join_native(base, "Corvanta"), "FileSearchTool");
}

// Creates the folder as a side effect. A failure is reported but the path is still returned, so
// callers cannot take the folder's existence for granted.
std::string get_appdata_dir() {
    const std::string dir = appdata_dir_path();
    try {
        std::filesystem::create_directories(fs_path(dir));
    } catch (...) {
        report_current_failure("creating the data folder");
    }
    return dir;
}

std::string get_config_path() { return join_native(get_appdata_dir(), "config.json"); }

std::string get_print_history_path() { return join_native(get_appdata_dir(), "print_history.csv"); }

std::string resource_path(std::string_view relative) { return join_native(resource_dir(), relative); }

AppConfig load_config() {
    // Every failure here only means "no settings yet": the defaults apply and
    // the next write replaces the file.
    try {
        // get_config_path() also creates the data folder, so even a plain load can touch the disk.
        const std::optional<std::string> bytes = read_stored_file(get_config_path());
        if (!bytes) return AppConfig::object();
        AppConfig config = parse_stored_json(*bytes);
        if (!config.is_object()) return AppConfig::object();
        return config;
    } catch (...) {
        return AppConfig::object();
    }
}

std::string serialize_config(const AppConfig& config) {
    // A default-constructed AppConfig is null and is written as an empty object; other non-objects
    // throw.
    if (config.is_null()) return to_stored_json(AppConfig::object());
    if (!config.is_object()) throw std::invalid_argument("the settings are not a JSON object");
    return to_stored_json(config);
}

void save_config(const AppConfig& config) {
    try {
        // The text is built before replace_stored_file is entered, so settings that cannot be
        // serialized leave the stored file as it was.
        replace_stored_file(get_config_path(), serialize_config(config));
    } catch (...) {
        report_current_failure("writing config.json");
    }
}

StartupSettings read_startup_settings(const AppConfig& config) {
    StartupSettings s;
    if (const Json* folders = find_key(config, "folders"); folders && folders->is_array()) {
        // Surplus entries are ignored, and a shorter list leaves the remaining fields at their
        // defaults.
        const std::size_t n = std::min<std::size_t>(folders->size(), FOLDER_FIELD_COUNT);
        for (std::size_t i = 0; i < n; ++i) {
            const Json& element = (*folders)[i];
            // A non-text entry is skipped without shifting the others: ["a", 5, "c"] fills fields
            // 0 and 2.
            if (element.is_string()) s.folders[i] = element.get<std::string>();
        }
    }

    read_text(config, "image_path", s.display.image_path);
    read_text(config, "display_text", s.display.display_text);
    read_text(config, "display_font_family", s.display.display_font_family);
    read_integer(config, "display_font_size", s.display.display_font_size);

    read_text(config, "overlay_watermark_text", s.overlay.wm_text);
    read_text(config, "overlay_watermark_font_family", s.overlay.wm_font_family);
    read_integer(config, "overlay_watermark_fontsize", s.overlay.wm_fontsize);
    read_real(config, "overlay_watermark_pos_x_pct", s.overlay.wm_pos_x_pct);
    read_real(config, "overlay_watermark_pos_y_pct", s.overlay.wm_pos_y_pct);
    read_text(config, "overlay_template_path", s.overlay.overlay_template_path);
    read_real(config, "overlay_offset_x", s.overlay.overlay_offset_x);
    read_real(config, "overlay_offset_y", s.overlay.overlay_offset_y);
    s.text_cache_enabled = text_cache_enabled_in(config);
    // The reverse of the text cache rule: only a stored true turns this on.
    const Json* ocr = find_key(config, "ocr_enabled");
    s.ocr_enabled = ocr && ocr->is_boolean() && ocr->get<bool>();
    return s;
}

// Starts from the stored file so that keys set_keys does not touch survive the write. If set_keys
// throws, the exception reaches the caller and nothing is saved.
void update_config(const std::function<void(AppConfig&)>& set_keys) {
    AppConfig config = load_config();
    set_keys(config);
    save_config(config);
}

// Replaces the whole list. Empty fields are stored as well, because an entry's index decides which
// field it returns to.
void set_folder_keys(AppConfig& config, const FolderFields& folders) {
    Json list = Json::array();
    for (const std::string& folder : folders) list.push_back(folder);
    config["folders"] = std::move(list);
}

// The order in which the display settings window's close sets them, which is
// the order a key new to the file takes in it: the text, its font, the image.
void set_display_keys(AppConfig& config, const DisplaySettings& display) {
    // The ordered JSON type appends only a missing key; assigning to an existing one keeps its
    // place.
    config["display_text"] = display.display_text;
    config["display_font_family"] = display.display_font_family;
    config["display_font_size"] = display.display_font_size;
    config["image_path"] = display.image_path;
}

void set_image_path_key(AppConfig& config, const std::string& image_path) { config["image_path"] = image_path; }

void set_text_cache_key(AppConfig& config, bool enabled) { config["text_cache_enabled"] = enabled; }

void set_ocr_key(AppConfig& config, bool enabled) { config["ocr_enabled"] = enabled; }

bool stored_text_cache_enabled() {
    try {
        // Uses appdata_dir_path() rather than get_config_path(), so asking for this setting does
        // not create the data folder.
        const std::optional<std::string> bytes = read_stored_file(join_native(appdata_dir_path(), "config.json"));
        if (!bytes) return true;
        const AppConfig config = parse_stored_json(*bytes);
        return !config.is_object() || text_cache_enabled_in(config);
    } catch (...) {
        return true;  // a damaged file holds no setting
    }
}

void set_overlay_keys(AppConfig& config, const OverlaySettings& overlay) {
    config["overlay_watermark_text"] = overlay.wm_text;
    config["overlay_watermark_font_family"] = overlay.wm_font_family;
    config["overlay_watermark_fontsize"] = overlay.wm_fontsize;
    config["overlay_watermark_pos_x_pct"] = overlay.wm_pos_x_pct;
    config["overlay_watermark_pos_y_pct"] = overlay.wm_pos_y_pct;
    config["overlay_template_path"] = overlay.overlay_template_path;
    config["overlay_offset_x"] = overlay.overlay_offset_x;
    config["overlay_offset_y"] = overlay.overlay_offset_y;
}

}  // namespace lumerith
