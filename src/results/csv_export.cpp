/*
 * Turns result rows into CSV text: as strings, to a stream or to a file. A whole CSV is a head of
 * two records followed by one record per row. The chunk variant quotes the fields its rows share
 * once and copies them, yet must give the same bytes as the row-by-row variant, so a change to one
 * has to be made in the other. The file exports gather records in a buffer and write it out slice
 * by slice.
 */
#include "results/csv_export.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/clock.h"
#include "platform/file_open.h"
#include "results/columns.h"
#include "text/escape.h"

namespace lumerith {

namespace {

// The guard's apostrophe goes inside the quotes, in front of the text, and is decided on the field
// as given. `field` is a view held by value, so cutting it down in the loop leaves the caller's
// text alone. The field a"b" comes out as "a""b""".
void write_field(std::string& out, std::string_view field, bool formula_guard = false) {
    out += '"';
    if (formula_guard && looks_like_formula(field)) out += '\'';
    // Runs without a quote go over whole; a quote is doubled.
    for (std::size_t q = field.find('"'); q != std::string_view::npos; q = field.find('"')) {
        out.append(field.substr(0, q + 1));
        out += '"';
        field.remove_prefix(q + 1);
    }
    out.append(field);
    out += '"';
}

template <class Fields>
void write_record(std::string& out, const Fields& fields) {
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) out += ',';
        first = false;
        write_field(out, f);
    }
    out += "\r\n";
}

void append_row(std::string& out, const RowView& r) {
    // One buffer serves the whole row because each cell is copied into `out` before the next one
    // is asked for.
    CellDigits digits;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) {
        if (c > 0) out += ',';
        write_field(out, cell_text(r, RESULT_COLUMNS[c], digits), RESULT_COLUMNS[c].formula_guard);
    }
    out += "\r\n";
}

// The columns whose value is the same for every row of a chunk: its file's
// name, path and total.
bool same_in_chunk(const ResultColumn& column) noexcept {
    // A column named here is written from the chunk's first row, so adding one whose value differs
    // between rows would repeat the first value down the whole chunk.
    return column.text == &RowView::filename || column.text == &RowView::path || column.number == &RowView::count_file;
}

void append_head(std::string& out, std::string_view keyword_text, std::string_view time_text) {
    // The keyword follows its label within one field, so the field never begins with the keyword
    // itself; write_record applies no formula guard.
    const std::string first[] = {std::string("検索キーワード：").append(keyword_text),
                                 std::string("出力日時：").append(time_text)};
    write_record(out, first);
    write_record(out, result_headings());
}

// `err` is passed by value, so errno is read before building the exception can change it.
[[noreturn]] void throw_errno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

template <class ViewOf>
void export_rows(const std::string& path, std::string_view keyword_text, std::size_t count, ViewOf view_of_row) {
    // Binary mode keeps CR LF as written; text mode on Windows would turn it into CR CR LF.
    FilePtr f = open_file(path, "wb");
    if (!f) throw_errno(errno, path);
    // Written in slices so that 100,000 rows never sit in memory twice.
    std::string buf;
    auto flush = [&] {
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f.get()) != buf.size()) throw_errno(errno, path);
        buf.clear();
    };
    append_head(buf, keyword_text, local_time_now());
    for (std::size_t i = 0; i < count; ++i) {
        append_row(buf, view_of_row(i));
        // Tested after a whole row, so a slice may pass 65,536 bytes by up to one row but never
        // ends inside one.
        if (buf.size() > (1u << 16)) flush();
    }
    // Writes the rows since the last slice, or the head alone when there are no rows.
    flush();
    // The stream can still hold bytes that go out only on closing, so the close is a step of its
    // own, with the path at hand.
    close_file(std::move(f), path);
}

}  // namespace

std::string csv_head_records(std::string_view keyword_text, std::string_view time_text) {
    std::string out;
    append_head(out, keyword_text, time_text);
    return out;
}

std::string csv_row_record(const ResultRow& row) {
    std::string out;
    append_row(out, view_of(row));
    return out;
}

void append_csv_row_record(std::string& out, const ResultRow& row) { append_row(out, view_of(row)); }

void append_csv_row_record(std::string& out, const RowView& row) { append_row(out, row); }

void append_csv_chunk_records(std::string& out, const RowChunk& chunk) {
    if (chunk.rows == 0) return;
    // The fields every row shares are quoted once, from the first row.
    std::array<std::string, RESULT_COLUMN_COUNT> shared;
    // Sizes the reservation below: 3 rows with 500 bytes of records and 100 shared bytes ask for
    // 500 + 3 * 164 = 992 more bytes. The 64 is an allowance per row; if it falls short, the
    // string simply grows.
    std::size_t shared_bytes = 0;
    bool first = true;
    chunk.for_each([&](const RowView& r) {
        if (!first) return;
        first = false;
        CellDigits digits;
        for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) {
            if (!same_in_chunk(RESULT_COLUMNS[c])) continue;
            write_field(shared[c], cell_text(r, RESULT_COLUMNS[c], digits), RESULT_COLUMNS[c].formula_guard);
            shared_bytes += shared[c].size();
        }
    });
    // Each row's own texts, its shared fields, quotes, commas and numbers.
    out.reserve(out.size() + chunk.records.size() + chunk.rows * (shared_bytes + 64));
    chunk.for_each([&](const RowView& r) {
        CellDigits digits;
        for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) {
            if (c > 0) out += ',';
            const ResultColumn& column = RESULT_COLUMNS[c];
            if (same_in_chunk(column)) {
                out.append(shared[c]);
            } else if (column.number && !column.formula_guard) {
                // Digits need no quote doubled and look like no formula.
                out += '"';
                out.append(cell_text(r, column, digits));
                out += '"';
            } else {
                write_field(out, cell_text(r, column, digits), column.formula_guard);
            }
        }
        out += "\r\n";
    });
}

// The caller gives the time, where the file exports read the clock. The whole CSV is built in
// memory and handed over in one write.
void write_results_csv(std::ostream& out, std::string_view keyword_text, std::string_view time_text,
                       const std::vector<ResultRow>& rows) {
    std::string buf;
    append_head(buf, keyword_text, time_text);
    for (const ResultRow& r : rows) append_row(buf, view_of(r));
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

void export_results_csv(const std::string& path, std::string_view keyword_text, const std::vector<ResultRow>& rows) {
    export_rows(path, keyword_text, rows.size(), [&](std::size_t i) { return view_of(rows[i]); });
}

void export_stored_results_csv(const std::string& path, std::string_view keyword_text, const RowStore& rows) {
    // Each row is read as a view into the store, so no ResultRow is built.
    export_rows(path, keyword_text, rows.size(), [&](std::size_t i) { return rows.view(i); });
}
}  // namespace lumerith
