// Read-only access to the entries of a ZIP container (.docx, .xlsx, .pptx), and
// the package relationships that lead from one part to another.
//
// An archive is refused when its directory is absurdly large (formats/limits.h);
// an entry is always read in bounded chunks, its real size checked against the
// size its header states, and an entry read whole is refused past a caller's
// limit or when it expands like a compression bomb.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/failure.h"
#include "formats/limits.h"

namespace lumerith {

// What is wrong with the container, in words that follow "the file is
// damaged: " (or whatever `reason` says), such as "its part word/document.xml
// does not match its checksum".
// `transient`: the system refused for the moment (memory or descriptors ran
// out, a read was interrupted), which says nothing about the file.
struct ZipError : std::runtime_error {
    explicit ZipError(const std::string& detail, FailureKind why = FailureKind::damaged, bool transient = false)
        : std::runtime_error(detail), reason(why), transient(transient) {}
    FailureKind reason;
    bool transient = false;
};

class ZipArchive {
public:
    static constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

    // What a reader does with a part: reads it as a stream in bounded memory
    // whatever its size, or keeps what it holds (its text, a table). A part
    // that is kept is refused when it expands like a compression bomb.
    enum class Use { streamed, kept };

    // Throws ZipError when the file cannot be opened as an archive (or is no
    // regular file), TooLargeError when its directory passes the limits.
    // Reading its parts throws WorkSpentError once more than
    // `max_inflated_bytes` have been inflated from parts read again (each
    // part's first three readings are free).
    explicit ZipArchive(const std::string& path, std::uint64_t max_inflated_bytes = WORK_BUDGET.inflated_bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names in the archive's own order.
    std::vector<std::string> entry_names() const;
    // Exact, case-sensitive.
    bool contains(std::string_view name) const;
    // The whole entry. Throws ZipError when it is missing or cannot be read,
    // TooLargeError when it holds more than `max_bytes` or expands beyond
    // MAX_COMPRESSION_RATIO.
    std::string read(std::string_view name, std::size_t max_bytes) const;
    // The entry in pieces of at most 64 KiB, each answered by `on_chunk` with
    // whether to go on; false when it said no before the end. Throws as read()
    // does (the ratio check only for a part that is kept); `max_bytes` bounds
    // the whole entry. A large entry is inflated ahead on a second thread
    // while `on_chunk` runs, so `on_chunk` must not read from this archive
    // itself.
    bool read_chunks(std::string_view name, const std::function<bool(std::string_view)>& on_chunk,
                     std::size_t max_bytes = NO_LIMIT, Use use = Use::streamed) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One relationship of a part: Id, Type and the target resolved to an entry name
// ("word/document.xml"); external targets keep their text and are marked.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// The relationships of `part` ("" for the package itself), read from its .rels
// entry in the order given; empty when there is none. With `type_suffix`, only
// those whose type ends with it are kept (a sheet's hyperlinks are of no use to
// a search). Throws on a damaged .rels part, TooLargeError when what is kept
// passes MAX_RELATIONSHIPS_BYTES.
std::vector<Relationship> read_relationships(const ZipArchive& zip, std::string_view part,
                                             std::string_view type_suffix = {});

// Resolves a relationship target against the folder of its source part:
// ("ppt/slides/slide1.xml", "../notesSlides/notesSlide1.xml") -> "ppt/notesSlides/notesSlide1.xml";
// a target starting with "/" is taken from the package root.
std::string resolve_part_target(std::string_view source_part, std::string_view target);

// The first relationship of `rels` whose type ends with `type_suffix`
// ("/officeDocument", "/comments"), or nullptr.
const Relationship* find_relationship_by_type(const std::vector<Relationship>& rels, std::string_view type_suffix);
const Relationship* find_relationship_by_id(const std::vector<Relationship>& rels, std::string_view id);

}  // namespace lumerith
