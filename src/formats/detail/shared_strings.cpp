/*
 * Turns a workbook's shared-strings part into a table of decoded strings. A scanner's events drive
 * a walker, which opens an item at each <si>, appends the text that counts and closes the item, at
 * which point its escapes are decoded in place. The lean scanner goes first, and the general one
 * starts over with a fresh table if the lean one gives up. The table's memory comes from a
 * per-thread list of spare blocks, which are freed when the thread exits.
 */
#include "formats/detail/shared_strings.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/detail/reader_checks.h"
#include "formats/detail/sheet_scanner.h"
#include "formats/detail/xml_scanner.h"
#include "platform/thread_exit.h"
#include "text/text.h"

namespace lumerith {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at s[i], or -1.
long escape_at(std::string_view s, std::size_t i) {
    // The length test comes first, so the indexes after it stay in range.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int h = hex_value(s[k]);
        if (h < 0) return -1;
        // "_x000D_" goes 0, 0, 0, 13 and gives 13, a carriage return.
        unit = unit * 16 + h;
    }
    return unit;
}

// Builds the shared-strings table from the events of either scanner.
class SharedStringsWalker {
public:
    // Only a reference to the table is kept, so the table must outlive the walker.
    SharedStringsWalker(std::string part, SharedStrings& strings) : part_(std::move(part)), strings_(strings) {}

    template <class Scanner>
    void on_event(const Scanner& s, XmlScanner::Event e) {
        switch (e) {
            case XmlScanner::Event::start:
                expect_root(s, "sst", part_);
                if (s.depth() == 2 && is(s.name(), "si")) {
                    in_item_ = true;
                    // 2 is the depth of <si>: its own <t> is at depth 3, that of a run at depth 4.
                    item_.begin(2);
                    strings_.begin_item();
                } else if (in_item_) {
                    item_.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_item_ && item_.takes(s)) strings_.append(s.text());
                break;
            case XmlScanner::Event::end:
                if (in_item_ && s.depth() == 2) {
                    in_item_ = false;
                    // An item without text still gets an entry, so the strings after it keep their
                    // index.
                    strings_.end_item();
                } else if (in_item_) {
                    item_.on_end(s);
                }
                break;
            default: break;
        }
    }

private:
    const std::string part_;
    SharedStrings& strings_;
    RichText item_;
    bool in_item_ = false;
};

}  // namespace

std::size_t decode_escapes(char* s, std::size_t n) {
    const std::string_view all(s, n);
    std::size_t i = all.find("_x");
    if (i == std::string_view::npos) return n;
    // Write position, never ahead of i, so escape_at still reads original bytes.
    std::size_t w = i;
    while (i < n) {
        const long unit = escape_at(all, i);
        if (unit < 0) {
            // Up to the next possible escape in one move.
            std::size_t next = all.find("_x", i + 1);
            if (next == std::string_view::npos) next = n;
            std::memmove(s + w, s + i, next - i);
            w += next - i;
            i = next;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escape_at(all, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes for
                // fourteen.
                w += put_utf8(s + w, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            std::memmove(s + w, s + i, 7);
            w += 7;
        } else {
            w += put_utf8(s + w, static_cast<char32_t>(unit));
        }
        // Goes on after the escape, so its result is not decoded again: "_x005F_x000D_" becomes
        // "_x000D_" and stays so.
        i += 7;
    }
    return w;
}

void decode_escapes(std::string& s) { s.resize(decode_escapes(s.data(), s.size())); }

std::vector<char*>& spare_blocks() {
    // Given back through at_thread_exit, not by a thread_local destructor:
    // with mingw-w64 a thread's thread_local storage is gone before those run.
    thread_local std::vector<char*>* spare = nullptr;
    if (!spare) {
        auto kept = std::make_unique<std::vector<char*>>();
        // BlockDeleter is noexcept: a push_back that had to allocate and failed there would end
        // the program.
        kept->reserve(SPARE_BLOCKS);
        at_thread_exit(
            [](void* p) {
                const std::unique_ptr<std::vector<char*>> blocks(static_cast<std::vector<char*>*>(p));
                for (char* b : *blocks) delete[] b;
            },
            kept.get());
        // Let go only after the registration, so the list is still freed if that throws.
        spare = kept.release();
    }
    return *spare;
}

Block new_block(std::size_t size) {
    std::vector<char*>& spare = spare_blocks();
    // Only blocks of the usual size are kept, so a spare one fits the default deleter. Its old
    // bytes are not cleared.
    if (size == BLOCK_BYTES && !spare.empty()) {
        char* p = spare.back();
        spare.pop_back();
        return Block(p);
    }
    // The deleter carries the real size, so a larger block is freed and not kept as a spare.
    return Block(new char[size], BlockDeleter{size});
}

SharedStrings read_shared_strings(const ZipArchive& zip, const std::string& part) {
    {
        // This scope destroys an abandoned table before the second pass, which can then reuse its
        // blocks.
        SharedStrings strings;
        SharedStringsWalker walker(part, strings);
        // The walker never says to stop: the part is read whole, or left.
        if (scan_lean_part(
                zip, part, [&](const SheetScanner& s, XmlScanner::Event e) { walker.on_event(s, e); },
                ZipArchive::Use::kept) != PartRead::left_to_general)
            return strings;
    }
    SharedStrings strings;
    SharedStringsWalker walker(part, strings);
    scan_part(
        zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { walker.on_event(s, e); }, ZipArchive::Use::kept);
    return strings;
}

SheetCellsRead read_shared_string_items(std::string_view part, std::size_t chunk, bool lean) {
    SheetCellsRead out;
    SharedStrings strings;
    SharedStringsWalker walker("check", strings);
    check_part(part, chunk, lean, walker, out);
    // at() gives a view into the table, which ends with this function, so each string is copied
    // out.
    for (std::size_t i = 0; i < strings.size(); ++i) out.cells.emplace_back(strings.at(i));
    return out;
}

}  // namespace lumerith
