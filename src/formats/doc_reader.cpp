// Word 97-2003 documents: the paragraphs of the main text, numbered as the
// Word document reader numbers those of a .docx, then the comments as one
// unit. The text is read through the piece table, piece by piece, so a
// fast-saved document, whose pieces lie out of order, reads the same.
//
// As for a .docx, the paragraphs' units are handed on once the whole main
// text has been read: a text that breaks part way gives none.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "formats/detail/cfb.h"
#include "formats/detail/doc_text.h"
#include "formats/detail/ooxml.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "platform/file_open.h"

namespace lumerith {

namespace {
constexpr std::string_view COMMENTS_LABEL = "コメント";
constexpr std::string_view KIND = "Word document";

class StreamSource final : public ByteSource {
public:
    explicit StreamSource(CompoundFile::Stream stream) : stream_(std::move(stream)) {}
    std::uint64_t size() const override { return stream_.size(); }
    void read_at(std::uint64_t offset, std::size_t n, std::string& out) const override {
        stream_.read_at(offset, n, out);
    }

private:
    CompoundFile::Stream stream_;
};

// Holds the units of the main text until it has been read whole; says when
// it is full.
class Holding final : public UnitSink {
public:
    bool on_unit(const TextUnit& unit) override {
        if (held.on_unit(unit)) return true;
        full = true;
        return false;
    }
    HeldUnits held;
    bool full = false;
};

// What a file named .doc that is no compound file holds instead. Web pages
// and mail programs save "Word" files that are HTML or a web archive, read
// here as the text reader reads an .htm; Word itself saves RTF under the name.
enum class Foreign : std::uint8_t { other, markup, rtf };

Foreign foreign_kind(const std::string& path) {
    const FilePtr f = open_file(path, "rb");
    if (!f) return Foreign::other;
    char head[256];
    std::string_view h(head, std::fread(head, 1, sizeof head, f.get()));
    if (h.starts_with("\xEF\xBB\xBF")) h.remove_prefix(3);
    while (!h.empty() && (h.front() == ' ' || h.front() == '\t' || h.front() == '\r' || h.front() == '\n'))
        h.remove_prefix(1);
    if (h.starts_with("{\\rtf")) return Foreign::rtf;
    if (h.starts_with("<") || h.starts_with("MIME-Version:")) return Foreign::markup;
    return Foreign::other;
}

// Returns whether to go on: false when the sink said to stop.
bool read_paragraphs(const DocText& text, const DocHeader& header, UnitSink& sink) {
    Holding holding;
    if (read_doc_paragraphs(text, header, holding, sink)) return holding.held.hand_on(sink);
    if (!holding.full) return false;
    // Too much text to hold: checked whole first, then handed on as read.
    DroppedUnits check;
    if (!read_doc_paragraphs(text, header, check, sink)) return false;
    return read_doc_paragraphs(text, header, sink, sink);
}

// Any failure of the comments only costs the comments, unless they are too
// large to hold or the failure is one of the moment.
void read_comments(const DocText& text, const DocHeader& header, UnitSink& sink) {
    std::string comments;
    try {
        comments = read_doc_comments(text, header);
    } catch (const TooLargeError&) {
        throw;
    } catch (...) {
        if (transient_current()) throw;
        return;
    }
    sink.on_unit({COMMENTS_LABEL, comments});
}

void read_document(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    std::unique_ptr<CompoundFile> opened;
    try {
        opened = std::make_unique<CompoundFile>(path);
    } catch (const CfbError& e) {
        if (e.reason != FailureKind::not_this_kind) throw;
        switch (foreign_kind(path)) {
            case Foreign::markup: read_text_units(path, sink, request); return;
            case Foreign::rtf:
                throw UnreadableFile(plain_reason(FailureKind::unsupported,
                                                  "it is a Rich Text (RTF) document, which is not read", KIND));
            case Foreign::other: throw;
        }
    }
    const CompoundFile& file = *opened;
    if (!file.contains("WordDocument"))
        throw UnreadableFile(plain_reason(FailureKind::not_this_kind, "it holds no WordDocument stream", KIND));
    const StreamSource word(file.open("WordDocument"));
    const DocHeader header = read_doc_header(word);
    const char* table_name = header.table_1 ? "1Table" : "0Table";
    if (!file.contains(table_name)) throw DocFormatError(std::string("its table stream ") + table_name + " is missing");
    const StreamSource table(file.open(table_name));
    const DocText text(word, table, header, request.budget);
    if (!read_paragraphs(text, header, sink)) return;
    if (header.ccp_atn > 0) read_comments(text, header, sink);
}
}  // namespace

void read_doc_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    try {
        try {
            read_document(path, sink, request);
        } catch (const DocFormatError& e) {
            throw UnreadableFile(plain_reason(e.reason, e.what(), KIND));
        }
    } catch (...) {
        report_unreadable(sink, path, "Word document search", KIND);
    }
}

}  // namespace lumerith
