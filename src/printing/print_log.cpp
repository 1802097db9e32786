#include "printing/print_log.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/file_open.h"
#include "platform/paths.h"
#include "text/escape.h"

namespace lumerith {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
const std::string HEADER[] = {"印刷日時", "モード", "検索キーワード", "ファイル名", "拡張子", "ファイルパス"};
// The fields that carry outside text: keyword, file name, path.
constexpr bool LOG_TEXT_FIELDS[] = {false, false, true, true, false, true};

[[noreturn]] void throw_errno(const std::string& path) {
    // EIO stands in when the failing call left errno at 0, since code 0 would read as success.
    throw std::system_error(errno ? errno : EIO, std::generic_category(), path);
}

}  // namespace

std::vector<std::string> collect_existing_paths(std::span<const std::string> row_paths) {
    std::vector<std::string> out;
    for (const std::string& p : row_paths) {
        // The tests run from cheap to costly, so a path already taken is not looked up on disk
        // again.
        if (p.empty() || std::find(out.begin(), out.end(), p) != out.end() || !file_exists(p)) continue;
        out.push_back(p);
    }
    return out;
}

std::string print_log_record(std::span<const std::string> fields, std::span<const bool> text_fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& f = fields[i];
        // `text_fields` may be shorter than `fields`; the rest count as unmarked, which is how the
        // header passes with no flags.
        const bool guard = i < text_fields.size() && text_fields[i] && looks_like_formula(f);
        if (!guard && f.find_first_of(",\"\r\n") == std::string::npos) {
            out += f;
            continue;
        }
        out += '"';
        if (guard) out += '\'';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

void append_print_log(const std::string& log_path, std::span<const std::string> paths, std::string_view mode,
                      std::string_view keyword, std::string_view time_text) {
    if (paths.empty()) return;
    const bool existed = file_exists(log_path);
    errno = 0;
    FilePtr f = open_file(log_path, "ab");
    if (!f) throw_errno(log_path);
    // The byte-order mark goes only at the start of an empty file.
    if (std::fseek(f.get(), 0, SEEK_END) != 0) throw_errno(log_path);
    const long size = std::ftell(f.get());
    if (size < 0) throw_errno(log_path);

    std::string batch;
    if (size == 0) batch += BOM;
    if (!existed) batch += print_log_record(HEADER);
    for (const std::string& p : paths) {
        const std::string fields[] = {std::string(time_text),    std::string(mode), std::string(keyword),
                                      std::string(base_name(p)), file_extension(p), p};
        batch += print_log_record(fields, LOG_TEXT_FIELDS);
    }
    // One write of whole records, flushed before the file is closed.
    if (std::fwrite(batch.data(), 1, batch.size(), f.get()) != batch.size() || std::fflush(f.get()) != 0)
        throw_errno(log_path);
    close_file(std::move(f), log_path);
}

}  // namespace lumerith
