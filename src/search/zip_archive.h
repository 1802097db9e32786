// Read-only access to the entries of a ZIP container (.docx, .xlsx, .pptx), and
// the package relationships that lead from one part to another.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

struct ZipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ZipArchive {
public:
    // Throws ZipError when the file cannot be opened as an archive.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names in the archive's own order.
    std::vector<std::string> entry_names() const;
    // Exact, case-sensitive.
    bool contains(std::string_view name) const;
    // The whole entry; throws ZipError when it is missing or cannot be read.
    std::string read(std::string_view name) const;
    // The entry in pieces, for parts too large to hold twice.
    void read_chunks(std::string_view name, const std::function<void(std::string_view)>& on_chunk) const;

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
// entry; empty when there is none. Throws on a damaged .rels part.
std::vector<Relationship> read_relationships(const ZipArchive& zip, std::string_view part);

// Resolves a relationship target against the folder of its source part:
// ("ppt/slides/slide1.xml", "../notesSlides/notesSlide1.xml") -> "ppt/notesSlides/notesSlide1.xml";
// a target starting with "/" is taken from the package root.
std::string resolve_part_target(std::string_view source_part, std::string_view target);

// The first relationship of `rels` whose type ends with `type_suffix`
// ("/officeDocument", "/comments"), or nullptr.
const Relationship* find_relationship_by_type(const std::vector<Relationship>& rels, std::string_view type_suffix);
const Relationship* find_relationship_by_id(const std::vector<Relationship>& rels, std::string_view id);

}  // namespace lumerith
