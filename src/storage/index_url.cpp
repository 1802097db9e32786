#include "storage/index_url.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "storage/config.h"
#include "storage/stored_file.h"

namespace lumerith {

// Only read: looking for it neither makes the data folder nor complains of one
// this user may not enter (another user's home, as under `sudo -u` keeping
// HOME): such a folder holds no index.json of theirs.
std::string get_index_config_path() { return join_native(appdata_dir_path(), "index.json"); }

std::optional<std::string> shared_index_url(const std::optional<std::string>& flag) {
    if (flag && !flag->empty()) return flag;
    if (std::optional<std::string> env = get_env("LUMERITH_INDEX_URL"); env && !env->empty()) return env;
    const std::string path = get_index_config_path();
    std::error_code ec;
    (void)std::filesystem::status(fs_path(path), ec);
    if (ec == std::errc::permission_denied) return std::nullopt;
    try {
        const std::optional<std::string> bytes = read_stored_file(path);
        if (!bytes) return std::nullopt;
        const nlohmann::ordered_json json = parse_stored_json(*bytes);
        const auto url = json.is_object() ? json.find("url") : json.end();
        if (url == json.end() || !url->is_string()) {
            report_problem("reading index.json", "no text \"url\" in it; using the local cache");
            return std::nullopt;
        }
        std::string value = url->get<std::string>();
        if (value.empty()) return std::nullopt;
        return value;
    } catch (const std::exception& e) {
        report_problem("reading index.json", std::string(e.what()) + "; using the local cache");
        return std::nullopt;
    }
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The user's password, and the passphrase of the client's key.
bool is_password_key(std::string_view key) { return key == "password" || key == "sslpassword"; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A URL's parameter names are percent-decoded before the server's library
// reads them ("pass%77ord" is "password").
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "postgresql://user:secret@host/db?password=secret&sslmode=require".
std::string url_without_password(const std::string& url, std::size_t after_scheme) {
    // The user part ends at the last '@' before the parameters, so that a
    // password holding '@' or '/' is cut whole.
    const std::size_t query = url.find('?', after_scheme);
    const std::size_t authority_end = query == std::string::npos ? url.size() : query;
    std::string out = url.substr(0, after_scheme);
    std::string_view rest(url.data() + after_scheme, authority_end - after_scheme);
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view user_part = rest.substr(0, at);
        out += user_part.substr(0, user_part.find(':'));
        out += rest.substr(at);
    } else {
        out += rest;
    }
    if (query == std::string::npos) return out;
    // The parameters, less any password=.
    std::vector<std::string_view> kept;
    std::string_view params(url.data() + query + 1, url.size() - query - 1);
    while (true) {
        const std::size_t amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        if (!is_password_key(percent_decoded(param.substr(0, param.find('='))))) kept.push_back(param);
        if (amp == std::string_view::npos) break;
        params.remove_prefix(amp + 1);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += kept[i];
    }
    return out;
}

// "host=db user=search password='a b\' c' dbname=lumerith": the pairs in
// order, each as written, less the password's.
std::string settings_without_password(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && is_space(text[i])) ++i;
        if (i >= n) break;
        const std::size_t start = i;
        while (i < n && text[i] != '=' && !is_space(text[i])) ++i;
        const std::string_view key(text.data() + start, i - start);
        while (i < n && is_space(text[i])) ++i;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && is_space(text[i])) ++i;
            if (i < n && text[i] == '\'') {
                for (++i; i < n && text[i] != '\''; ++i) {
                    if (text[i] == '\\' && i + 1 < n) ++i;
                }
                if (i < n) ++i;  // the closing quote
            } else {
                for (; i < n && !is_space(text[i]); ++i) {
                    if (text[i] == '\\' && i + 1 < n) ++i;
                }
            }
        }
        if (is_password_key(key)) continue;
        if (!out.empty()) out += ' ';
        out.append(text, start, i - start);
    }
    return out;
}

}  // namespace

std::string index_address_without_password(const std::string& address) {
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (address.compare(0, scheme.size(), scheme) == 0) return url_without_password(address, scheme.size());
    }
    return settings_without_password(address);
}

}  // namespace lumerith
