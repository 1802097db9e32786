#include "formats/detail/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "formats/detail/xml_scanner.h"
#include "formats/limits.h"
#include "formats/unreadable.h"
#include "platform/regular_file.h"
#include "platform/scratch_file.h"

namespace lumerith {

namespace {
// The work of reading one archive's parts again. A part is read up to three
// times in the normal course (a sheet: held, checked for order, read in
// order); every further reading of it is work that grows with how often the
// document refers to the part, not with its size, and counts into the budget.
constexpr unsigned FREE_READINGS = 3;
struct ReadAgainMeter {
    std::uint64_t inflated = 0;
    std::uint64_t max_inflated = 0;
    std::unordered_map<zip_uint64_t, unsigned> readings;  // by entry index
};
}  // namespace

struct ZipArchive::Impl {
    zip_t* zip = nullptr;
    // Only one thread reads at a time.
    ReadAgainMeter read_again;
};

namespace {
constexpr std::size_t CHUNK_BYTES = 1 << 16;

// Entry names as the archive library's name index holds them: UTF-8, a name
// in the old DOS code page converted. Listing them raw would list names that
// cannot then be found.
constexpr zip_flags_t NAME_FLAGS = ZIP_FL_ENC_GUESS;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

std::uint64_t little_endian(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

std::string mib(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// `size` bytes of `file` from `at` into `out`; false when they cannot all be read.
bool read_at(std::FILE* file, std::uint64_t at, char* out, std::size_t size) {
    return seek_file(file, static_cast<long long>(at)) == 0 && std::fread(out, 1, size, file) == size;
}

// The archive library reads the whole central directory into memory on
// opening, so its size is checked first from the end-of-directory record. Only
// a record that fits the file is believed; if none does, the library decides.
// Read from the file as it was opened (`size` bytes then), which is left at
// its start for the library.
void check_directory_size(std::FILE* file, std::uint64_t size) {
    struct Rewind {
        std::FILE* file;
        ~Rewind() {
            seek_file(file, 0);
            std::clearerr(file);
        }
    } back_to_start{file};
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, 22 + 65535 + 20);
    std::string tail(tail_size, '\0');
    if (!read_at(file, size - tail_size, tail.data(), tail.size())) return;
    for (std::size_t p = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; p-- > 0;) {
        if (tail.compare(p, 4, "PK\x05\x06") != 0) continue;
        const std::uint64_t at = size - tail_size + p;
        if (at + 22 + little_endian(&tail[p + 20], 2) > size) continue;
        std::uint64_t entries = little_endian(&tail[p + 10], 2);
        std::uint64_t directory = little_endian(&tail[p + 12], 4);
        const bool zip64 =
            entries == 0xFFFF || directory == 0xFFFFFFFF || little_endian(&tail[p + 16], 4) == 0xFFFFFFFF;
        if (zip64 && p >= 20 && tail.compare(p - 20, 4, "PK\x06\x07") == 0) {
            const std::uint64_t record = little_endian(&tail[p - 20 + 8], 8);
            std::array<char, 56> r{};
            if (record + r.size() <= size) {
                if (read_at(file, record, r.data(), r.size()) && std::string_view(r.data(), 4) == "PK\x06\x06") {
                    entries = little_endian(&r[32], 8);
                    directory = little_endian(&r[40], 8);
                }
            }
        }
        if (entries > MAX_ARCHIVE_ENTRIES)
            throw TooLargeError("the archive has too many entries (" + std::to_string(entries) + ", at most " +
                                std::to_string(MAX_ARCHIVE_ENTRIES) + ")");
        if (directory > MAX_CENTRAL_DIRECTORY_BYTES)
            throw TooLargeError("the archive's directory is too large (" + mib(directory) + ", at most " +
                                mib(MAX_CENTRAL_DIRECTORY_BYTES) + ")");
        return;
    }
}

// An archive error on one part, as a ZipError that says what it means.
[[noreturn]] void throw_entry_error(std::string_view name, zip_error_t* error) {
    const std::string part = "its part " + std::string(name);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_CRC: throw ZipError(part + " does not match its checksum");
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: throw ZipError(part + " needs a password", FailureKind::encrypted);
        case ZIP_ER_ENCRNOTSUPP:
            throw ZipError(part + " is encrypted with a method that is not supported", FailureKind::encrypted);
        case ZIP_ER_COMPNOTSUPP:
            throw ZipError(part + " is compressed with a method that is not supported", FailureKind::unsupported);
        case ZIP_ER_MEMORY: throw ZipError("there is not enough memory to read " + part, FailureKind::too_large, true);
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            if (zip_error_system_type(error) == ZIP_ET_SYS) {
                const int code = zip_error_code_system(error);
                throw ZipError(std::strerror(code), FailureKind::unreadable, transient_errno(code));
            }
            [[fallthrough]];
        default: throw ZipError(part + " cannot be read (" + zip_error_strerror(error) + ")");
    }
}

// Why the system will not let us read a file ("Permission denied"), or
// nothing when we can: the archive library gives "no such file" or "read
// error" for some damaged archives too.
std::optional<ZipError> system_refusal(const std::string& path) {
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (in) {
        char c;
        if (in.read(&c, 1) || in.eof()) return std::nullopt;
    }
    const int code = errno;
    return ZipError(code != 0 ? std::strerror(code) : "it cannot be opened", FailureKind::unreadable,
                    transient_errno(code));
}

// A compound file where a ZIP package should be: an Office document protected
// by a password (whose compound file holds an EncryptionInfo stream), or one
// in the older binary format.
bool holds_encryption_info(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    static const std::string name = [] {
        std::string n;
        for (char c : std::string_view("EncryptionInfo")) n += c, n += '\0';
        return n;
    }();
    std::string window;
    std::string chunk(CHUNK_BYTES, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        window.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (window.find(name) != std::string::npos) return true;
        window.erase(0, window.size() > name.size() ? window.size() - name.size() : 0);
    }
    return false;
}

// An entry opened for reading, with the sizes its header states.
struct OpenEntry {
    std::unique_ptr<zip_file_t, ZipFileCloser> file;
    bool size_known = false;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    // Set when this reading counts into the archive's budget.
    ReadAgainMeter* read_again = nullptr;
};

OpenEntry open_entry(zip_t* z, std::string_view name, ReadAgainMeter& read_again) {
    const zip_int64_t index = zip_name_locate(z, std::string(name).c_str(), NAME_FLAGS);
    if (index < 0) throw ZipError("it has no part " + std::string(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0) throw_entry_error(name, zip_get_error(z));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw ZipError("its part " + std::string(name) + " needs a password", FailureKind::encrypted);
    OpenEntry e;
    e.size_known = (st.valid & ZIP_STAT_SIZE) != 0;
    e.size = e.size_known ? st.size : 0;
    e.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    e.file.reset(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
    if (!e.file) throw_entry_error(name, zip_get_error(z));
    if (++read_again.readings[static_cast<zip_uint64_t>(index)] > FREE_READINGS) e.read_again = &read_again;
    return e;
}

[[noreturn]] void throw_too_large(std::string_view name, std::uint64_t size, std::size_t max_bytes) {
    throw TooLargeError("the part " + std::string(name) + " is too large (" +
                        (size > max_bytes ? mib(size) : "over " + mib(max_bytes)) + ", at most " + mib(max_bytes) +
                        ")");
}

// A part that expands beyond any real XML is a compression bomb.
void check_ratio(const OpenEntry& e, std::string_view name) {
    if (!e.size_known || e.size <= MIN_BOMB_BYTES) return;
    const std::uint64_t ratio = e.size / std::max<std::uint64_t>(e.compressed_size, 1);
    if (ratio > MAX_COMPRESSION_RATIO)
        throw TooLargeError("the part " + std::string(name) + " is too large: it expands " + std::to_string(ratio) +
                            " times (a compression bomb)");
}

// Reads the next piece of the entry into `buf` (at most CHUNK_BYTES), checking
// the real size against the stated one and `max_bytes`; 0 at the end.
std::size_t read_piece(OpenEntry& e, std::string_view name, std::size_t max_bytes, char* buf, std::uint64_t& total) {
    const zip_int64_t got = zip_fread(e.file.get(), buf, CHUNK_BYTES);
    if (got < 0) throw_entry_error(name, zip_file_get_error(e.file.get()));
    if (got == 0) {
        if (e.size_known && total != e.size)
            throw ZipError("its part " + std::string(name) + " is shorter than its header states");
        return 0;
    }
    total += static_cast<std::uint64_t>(got);
    if (e.read_again) {
        e.read_again->inflated += static_cast<std::uint64_t>(got);
        if (e.read_again->inflated > e.read_again->max_inflated)
            throw WorkSpentError("its parts, read again as often as it refers to them, expand to more than " +
                                 mib(e.read_again->max_inflated) + " in all");
    }
    if (e.size_known && total > e.size)
        throw ZipError("its part " + std::string(name) + " is longer than its header states");
    if (total > max_bytes) throw_too_large(name, total, max_bytes);
    return static_cast<std::size_t>(got);
}

// Reads the entry in chunks, until on_chunk says to stop (false).
bool read_entry(OpenEntry& e, std::string_view name, std::size_t max_bytes,
                const std::function<bool(std::string_view)>& on_chunk) {
    std::string buf(CHUNK_BYTES, '\0');
    std::uint64_t total = 0;
    while (const std::size_t got = read_piece(e, name, max_bytes, buf.data(), total))
        if (!on_chunk(std::string_view(buf.data(), got))) return false;
    return true;
}

// Inflating a large part takes a good part of the time of reading it: a
// second thread inflates the next chunks while the caller takes the last
// ones. The chunks, their order and any failure are those of read_entry; a
// failure of the reading comes after the chunks read before it, and a failure
// of the caller, or its word to stop, stops the reading.
constexpr std::uint64_t READ_AHEAD_MIN_BYTES = 1 << 20;
constexpr std::size_t AHEAD_CHUNKS = 16;

bool read_entry_ahead(OpenEntry& e, std::string_view name, std::size_t max_bytes,
                      const std::function<bool(std::string_view)>& on_chunk) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t filled = 0;  // chunks read so far; chunk i is in slot i % AHEAD_CHUNKS
        std::size_t taken = 0;   // chunks the caller is done with
        bool reader_waits = false;
        bool finished = false;  // the reader has read its last chunk, or failed
        bool stop = false;      // the caller has failed
        std::exception_ptr failure;
        std::array<std::size_t, AHEAD_CHUNKS> sizes{};
    } shared;
    const std::unique_ptr<char[]> slots(new char[AHEAD_CHUNKS * CHUNK_BYTES]);

    auto read = [&] {
        try {
            std::uint64_t total = 0;
            for (std::size_t i = 0;; ++i) {
                {
                    std::unique_lock lock(shared.mutex);
                    shared.reader_waits = true;
                    shared.changed.wait(lock, [&] { return shared.stop || i - shared.taken < AHEAD_CHUNKS; });
                    shared.reader_waits = false;
                    if (shared.stop) return;
                }
                const std::size_t got =
                    read_piece(e, name, max_bytes, slots.get() + (i % AHEAD_CHUNKS) * CHUNK_BYTES, total);
                std::lock_guard lock(shared.mutex);
                if (got == 0) break;
                shared.sizes[i % AHEAD_CHUNKS] = got;
                shared.filled = i + 1;
                shared.changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(shared.mutex);
            shared.failure = std::current_exception();
        }
        std::lock_guard lock(shared.mutex);
        shared.finished = true;
        shared.changed.notify_all();
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        return read_entry(e, name, max_bytes, on_chunk);  // no thread to be had
    }
    // On the caller's failure the reader stops at its next chunk; it is
    // always joined before the entry is closed.
    struct Join {
        Shared& shared;
        std::thread& reader;
        ~Join() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
            }
            shared.changed.notify_all();
            reader.join();
        }
    } join{shared, reader};
    for (std::size_t i = 0;; ++i) {
        std::size_t size;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] { return shared.filled > i || shared.finished; });
            if (shared.filled <= i) {
                if (shared.failure) std::rethrow_exception(shared.failure);
                return true;
            }
            size = shared.sizes[i % AHEAD_CHUNKS];
        }
        if (!on_chunk(std::string_view(slots.get() + (i % AHEAD_CHUNKS) * CHUNK_BYTES, size))) return false;
        std::lock_guard lock(shared.mutex);
        shared.taken = i + 1;
        // The reader goes on once half its chunks are free, not at every one.
        if (shared.reader_waits && shared.filled - shared.taken <= AHEAD_CHUNKS / 2) shared.changed.notify_all();
    }
}
}  // namespace

ZipArchive::ZipArchive(const std::string& path, std::uint64_t max_inflated_bytes) : impl_(std::make_unique<Impl>()) {
    impl_->read_again.max_inflated = max_inflated_bytes;
    // Opened first, and only as a regular file: a FIFO or a device named like
    // a package would stop the search in the checks below.
    OpenedFile opened = open_regular_file(path);
    if (opened.not_regular) throw ZipError("it is not a regular file", FailureKind::unreadable);
    if (!opened.file)
        throw ZipError(std::strerror(opened.error), FailureKind::unreadable, transient_errno(opened.error));
    check_directory_size(opened.file.get(), opened.size);
    zip_error_t open_error;
    zip_error_init(&open_error);
    zip_source_t* source = zip_source_filep_create(opened.file.get(), 0, -1, &open_error);
    if (source) {
        opened.file.release();  // the source closes it
        impl_->zip = zip_open_from_source(source, ZIP_RDONLY, &open_error);
        if (!impl_->zip) zip_source_free(source);
    }
    // The system's own reason for a refusal is kept: out of descriptors is
    // no damage of the file.
    const int err = zip_error_code_zip(&open_error);
    const int system_code = zip_error_system_type(&open_error) == ZIP_ET_SYS ? zip_error_code_system(&open_error) : 0;
    zip_error_fini(&open_error);
    if (!impl_->zip) {
        if (err == ZIP_ER_MEMORY || transient_errno(system_code))
            throw ZipError(err == ZIP_ER_MEMORY ? "there is not enough memory to read its ZIP directory"
                                                : std::strerror(system_code),
                           err == ZIP_ER_MEMORY ? FailureKind::too_large : FailureKind::unreadable, true);
        std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
        std::array<char, 8> magic{};
        if (in.read(magic.data(), magic.size()) &&
            std::string_view(magic.data(), magic.size()) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") {
            if (holds_encryption_info(path))
                throw ZipError("it cannot be opened without its password", FailureKind::encrypted);
            throw ZipError("it is in an older binary format rather than a ZIP package", FailureKind::unsupported);
        }
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const std::string library_text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        switch (err) {
            case ZIP_ER_NOZIP: throw ZipError("it is no ZIP package", FailureKind::not_this_kind);
            case ZIP_ER_INCONS: throw ZipError("its ZIP directory is inconsistent");
            case ZIP_ER_NOENT:
            case ZIP_ER_OPEN:
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
                if (auto refusal = system_refusal(path)) throw std::move(*refusal);
                throw ZipError("its ZIP directory cannot be read");
            default: throw ZipError("it cannot be read as a ZIP package (" + library_text + ")");
        }
    }
}

ZipArchive::~ZipArchive() {
    if (impl_ && impl_->zip) zip_discard(impl_->zip);
}

std::vector<std::string> ZipArchive::entry_names() const {
    const zip_int64_t n = zip_get_num_entries(impl_->zip, 0);
    if (n < 0) throw ZipError("its list of parts cannot be read");
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(impl_->zip, static_cast<zip_uint64_t>(i), NAME_FLAGS);
        if (!name) throw ZipError(std::string("its list of parts cannot be read (") + zip_strerror(impl_->zip) + ")");
        names.emplace_back(name);
    }
    return names;
}

bool ZipArchive::contains(std::string_view name) const {
    return zip_name_locate(impl_->zip, std::string(name).c_str(), NAME_FLAGS) >= 0;
}

std::string ZipArchive::read(std::string_view name, std::size_t max_bytes) const {
    OpenEntry e = open_entry(impl_->zip, name, impl_->read_again);
    check_ratio(e, name);
    std::string out;
    // The stated size is only a hint: a damaged header must not make us allocate gigabytes.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({e.size, max_bytes, 64 * MIB})));
    if (e.size_known && e.size > max_bytes) throw_too_large(name, e.size, max_bytes);
    read_entry(e, name, max_bytes, [&](std::string_view chunk) {
        out.append(chunk);
        return true;
    });
    return out;
}

bool ZipArchive::read_chunks(std::string_view name, const std::function<bool(std::string_view)>& on_chunk,
                             std::size_t max_bytes, Use use) const {
    OpenEntry e = open_entry(impl_->zip, name, impl_->read_again);
    if (use == Use::kept) check_ratio(e, name);
    if (e.size_known && e.size > max_bytes) throw_too_large(name, e.size, max_bytes);
    if (e.size_known && e.size >= READ_AHEAD_MIN_BYTES) return read_entry_ahead(e, name, max_bytes, on_chunk);
    return read_entry(e, name, max_bytes, on_chunk);
}

std::string resolve_part_target(std::string_view source_part, std::string_view target) {
    std::vector<std::string> parts;
    auto push_segments = [&](std::string_view path) {
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t slash = path.find('/', pos);
            if (slash == std::string_view::npos) slash = path.size();
            const std::string_view seg = path.substr(pos, slash - pos);
            if (seg == "..") {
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

std::vector<Relationship> read_relationships(const ZipArchive& zip, std::string_view part,
                                             std::string_view type_suffix) {
    std::string rels_name;
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) {
        rels_name = "_rels/" + std::string(part) + ".rels";
    } else {
        rels_name = std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
    }
    std::vector<Relationship> rels;
    if (!zip.contains(rels_name)) return rels;

    // Relationship elements directly under the root, by their qualified attribute names.
    std::size_t kept_bytes = 0;
    XmlScanner scanner;
    auto drain = [&] {
        for (;;) {
            const XmlScanner::Event e = scanner.next();
            if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
            if (e != XmlScanner::Event::start || scanner.depth() != 2 || scanner.name() != "Relationship") continue;
            const std::string_view type = scanner.qualified_attribute("Type").value_or("");
            if (!type.ends_with(type_suffix)) continue;
            Relationship rel;
            rel.id = scanner.qualified_attribute("Id").value_or("");
            rel.type = type;
            rel.external = scanner.qualified_attribute("TargetMode").value_or("") == "External";
            const std::string_view target = scanner.qualified_attribute("Target").value_or("");
            rel.target = rel.external ? std::string(target) : resolve_part_target(part, target);
            kept_bytes += sizeof(Relationship) + rel.id.size() + rel.type.size() + rel.target.size();
            if (kept_bytes > MAX_RELATIONSHIPS_BYTES)
                throw TooLargeError("the relationships part " + rels_name + " is too large");
            rels.push_back(std::move(rel));
        }
    };
    try {
        zip.read_chunks(
            rels_name,
            [&](std::string_view chunk) {
                scanner.feed(chunk);
                drain();
                return true;
            },
            ZipArchive::NO_LIMIT, ZipArchive::Use::kept);
        scanner.finish();
        drain();
    } catch (const XmlError& e) {
        throw ZipError("its relationships part " + rels_name + " is not valid XML (" + e.what() + ")");
    } catch (const XmlLimitError& e) {
        throw TooLargeError("the relationships part " + rels_name + " is too large: " + e.what());
    }
    return rels;
}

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
