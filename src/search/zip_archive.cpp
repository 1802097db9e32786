/*
 * Reads entries of a zip archive through libzip and follows the relationships between the parts of
 * a package stored in it. Both read() and read_chunks() go through open_entry(), which finds an
 * entry by name and returns a handle that closes itself. read_relationships() builds the name of a
 * part's .rels entry, parses it with pugixml and turns internal targets into entry names that can
 * be passed back to read(). The two find functions then search the resulting list. libzip failures
 * are reported as ZipError.
 */
#include "search/zip_archive.h"

#include <zip.h>

#include <pugixml.hpp>

namespace lumerith {

struct ZipArchive::Impl {
    zip_t* zip = nullptr;
};

namespace {
struct ZipFileCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

// Returns a negative index when there is no such entry. The copy supplies the terminating null
// that a string_view lacks. Names are compared raw, the same form entry_names() lists, so a listed
// name can be looked up unchanged.
zip_int64_t locate(zip_t* z, std::string_view name) {
    return zip_name_locate(z, std::string(name).c_str(), ZIP_FL_ENC_RAW);
}

// The returned handle belongs to the archive and must be released before the archive is closed.
// size is 0 when libzip does not know it, so callers must not take 0 to mean an empty entry.
std::unique_ptr<zip_file_t, ZipFileCloser> open_entry(zip_t* z, std::string_view name, zip_uint64_t& size) {
    const zip_int64_t index = locate(z, name);
    if (index < 0) throw ZipError("no entry " + std::string(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0) throw ZipError(zip_strerror(z));
    size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
    if (!f) throw ZipError(std::string("cannot open entry ") + std::string(name) + ": " + zip_strerror(z));
    return f;
}
}  // namespace

ZipArchive::ZipArchive(const std::string& path) : impl_(std::make_unique<Impl>()) {
    int err = 0;
    impl_->zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!impl_->zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        // The message is built before zip_error_fini(), since the text from zip_error_strerror()
        // belongs to ze.
        std::string message = std::string("cannot open ") + path + " as an archive: " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw ZipError(message);
    }
}

ZipArchive::~ZipArchive() {
    // Discarding closes the archive without writing anything back, which suits a handle opened
    // read-only.
    if (impl_ && impl_->zip) zip_discard(impl_->zip);
}

std::vector<std::string> ZipArchive::entry_names() const {
    const zip_int64_t n = zip_get_num_entries(impl_->zip, 0);
    if (n < 0) throw ZipError("cannot list the archive's entries");
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(impl_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) throw ZipError(zip_strerror(impl_->zip));
        names.emplace_back(name);
    }
    return names;
}

bool ZipArchive::contains(std::string_view name) const { return locate(impl_->zip, name) >= 0; }

// Reads until zip_fread() returns 0, whatever size was stated. The reservation stops at 64 << 20 =
// 67108864 bytes (64 MiB); a larger entry still comes out whole, as append() grows the string. An
// error part way throws, so no partial content is returned.
std::string ZipArchive::read(std::string_view name) const {
    std::string out;
    zip_uint64_t size = 0;
    auto f = open_entry(impl_->zip, name, size);
    // The stated size is only a hint: a damaged header must not make us allocate gigabytes.
    out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(size, 64u << 20)));
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
        if (got < 0) throw ZipError(std::string("cannot read entry ") + std::string(name) + ": " + zip_file_strerror(f.get()));
        if (got == 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// Every chunk reuses the same buffer of 65536 bytes, so the view is valid only during the
// callback. Chunks can end at any byte, even inside a tag or a multi-byte character. If the
// callback throws, f still closes the entry.
void ZipArchive::read_chunks(std::string_view name, const std::function<void(std::string_view)>& on_chunk) const {
    zip_uint64_t size = 0;
    auto f = open_entry(impl_->zip, name, size);
    std::string buf(1 << 16, '\0');
    for (;;) {
        const zip_int64_t got = zip_fread(f.get(), buf.data(), buf.size());
        if (got < 0) throw ZipError(std::string("cannot read entry ") + std::string(name) + ": " + zip_file_strerror(f.get()));
        if (got == 0) break;
        on_chunk(std::string_view(buf.data(), static_cast<std::size_t>(got)));
    }
}

// Resolves a relative target against the directory of source_part; one with a leading '/' starts
// at the archive root. From "xl/worksheets/sheet1.xml", "../media/a.png" pushes xl and worksheets,
// drops worksheets, then adds media and a.png, giving "xl/media/a.png". The result has no leading
// slash.
std::string resolve_part_target(std::string_view source_part, std::string_view target) {
    std::vector<std::string> parts;
    auto push_segments = [&](std::string_view path) {
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t slash = path.find('/', pos);
            if (slash == std::string_view::npos) slash = path.size();
            const std::string_view seg = path.substr(pos, slash - pos);
            if (seg == "..") {
                // A ".." at the root is ignored, so the result cannot climb above the archive
                // root.
                if (!parts.empty()) parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.emplace_back(seg);
            }
            pos = slash + 1;
        }
    };
    if (!target.starts_with('/')) {
        const std::size_t slash = source_part.rfind('/');
        if (slash != std::string_view::npos) push_segments(source_part.substr(0, slash));
    }
    push_segments(target);
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// For "xl/workbook.xml" the entry is "xl/_rels/workbook.xml.rels"; an empty part gives
// "_rels/.rels", the relationships of the package itself. A part without such an entry yields an
// empty list, while one that does not parse throws.
std::vector<Relationship> read_relationships(const ZipArchive& zip, std::string_view part) {
    std::string rels_name;
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) {
        rels_name = "_rels/" + std::string(part) + ".rels";
    } else {
        rels_name = std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
    }
    std::vector<Relationship> rels;
    if (!zip.contains(rels_name)) return rels;
    const std::string xml = zip.read(rels_name);
    pugi::xml_document doc;
    const pugi::xml_parse_result ok = doc.load_buffer(xml.data(), xml.size());
    if (!ok) throw ZipError("damaged relationships part " + rels_name + ": " + ok.description());
    for (pugi::xml_node r : doc.document_element().children()) {
        const std::string_view tag = r.name();
        if (!(tag == "Relationship" || tag.ends_with(":Relationship"))) continue;
        Relationship rel;
        rel.id = r.attribute("Id").value();
        rel.type = r.attribute("Type").value();
        rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
        const std::string_view target = r.attribute("Target").value();
        rel.target = rel.external ? std::string(target) : resolve_part_target(part, target);
        rels.push_back(std::move(rel));
    }
    return rels;
}

// Compares only the end of the type, so types that differ in their leading part still match. The
// first match in list order wins. The pointer refers into rels and is invalid once that vector is
// changed or destroyed; null means no match.
const Relationship* find_relationship_by_type(const std::vector<Relationship>& rels, std::string_view type_suffix) {
    for (const Relationship& r : rels) {
        if (std::string_view(r.type).ends_with(type_suffix)) return &r;
    }
    return nullptr;
}

const Relationship* find_relationship_by_id(const std::vector<Relationship>& rels, std::string_view id) {
    for (const Relationship& r : rels) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

}  // namespace lumerith
