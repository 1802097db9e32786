/*
 * Opens a compound file (the OLE container of streams inside one file) and hands out its streams
 * by name. The constructor does all the parsing: header, then sector table (FAT), then directory,
 * then the mini stream and its table, then the tree of names, each step using what the one before
 * it filled in. Opening a stream only resolves its chain of sectors; bytes are read from disk when
 * a caller asks for a range. Damage found on the way is thrown as CfbError, and sizes past the
 * limits as TooLargeError. Streams of one file share its file position and one cached sector, so
 * they have to be read one at a time.
 */
#include "formats/detail/cfb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "formats/detail/little_endian.h"
#include "formats/limits.h"
#include "formats/unreadable.h"
#include "platform/regular_file.h"
#include "platform/scratch_file.h"
#include "text/text.h"

namespace lumerith {
namespace {

// Sector numbers above this are markers, not places in the file.
constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFA;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFC;
constexpr std::uint32_t FATSECT = 0xFFFFFFFD;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FREESECT = 0xFFFFFFFF;
// Same value as FREESECT, but used for links between directory entries rather than between
// sectors.
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFF;

constexpr std::size_t HEADER_BYTES = 512;
// The list starts at 0x4C (76) and fills the header: (512 - 76) / 4 = 109.
constexpr std::size_t HEADER_DIFAT_ENTRIES = 109;
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 128;
constexpr std::size_t CHUNK_BYTES = 64 * 1024;

constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded; other UTF-8 bytes have to match exactly.
bool same_name(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// A directory name: UTF-16LE, up to 31 code units and a terminating zero.
std::string decode_name(const char* p) {
    // The length is stored in bytes and sits right after the 64-byte name field. Capping it at 32
    // units keeps a false length from reading other fields of the entry as text.
    std::size_t units = le16(p + 0x40) / 2;
    if (units > 32) units = 32;
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = le16(p + 2 * i);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = le16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A surrogate pair becomes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200
                // = 0x1F600. The low half is then skipped.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // A high surrogate without its partner is replaced alone; the unit after it is
                // still decoded on the next round.
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        append_utf8(out, u);
    }
    return out;
}

// What is left of a directory entry once read: 36 bytes plus its name.
struct DirRecord {
    std::string name;
    std::uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
    // Indexes into the directory: left and right lead to siblings in the same storage, child to
    // the top of a storage's own tree.
    std::uint32_t left = NOSTREAM, right = NOSTREAM, child = NOSTREAM;
    std::uint32_t start = ENDOFCHAIN;
    std::uint64_t size = 0;
};

}  // namespace

bool is_compound_file(std::string_view head) noexcept {
    return head.size() >= 8 && std::memcmp(head.data(), SIGNATURE, 8) == 0;
}

// Everything known about the open file. read_header() fills it once; after that only the cached
// sector and the file position change, which is why the reading methods can be const.
struct CompoundFile::Impl {
    FilePtr file;
    std::uint64_t file_size = 0;
    unsigned sector_shift = 9;
    std::size_t sector_size = 512;
    std::uint32_t sector_count = 0;  // sectors that start within the file
    // Streams smaller than this live in the mini stream, all others in sectors of their own. The
    // header's value replaces this default.
    std::uint32_t mini_cutoff = 4096;
    // Entry i is the number of the sector that follows sector i in its chain, or a marker.
    // mini_fat does the same for the 64-byte sectors of the mini stream.
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> mini_fat;
    std::vector<std::uint32_t> mini_stream_sectors;  // the root entry's chain
    std::uint64_t mini_stream_size = 0;
    std::vector<DirRecord> records;
    std::vector<Entry> entries;
    std::vector<std::uint32_t> entry_records;  // the record of each entry
    // The last sector of the mini stream read, since its small sectors come
    // 8 or 64 to one sector of the file.
    mutable std::uint32_t cached_sector = FREESECT;
    // Holds the bytes of cached_sector, and means nothing while that is FREESECT.
    mutable std::string cached_bytes;

    // Tells a failure of the system from a file that is too short. It has to run right after the
    // failed call, before anything else can change errno.
    [[noreturn]] void fail_read() const {
        const int code = errno;
        if (code != 0 && std::ferror(file.get()))
            throw CfbError(std::strerror(code), FailureKind::unreadable, transient_errno(code));
        // No error on the stream: the bytes ran out, for example because the file shrank after its
        // size was taken.
        throw CfbError("it ends before the end of its last sector");
    }

    // `n` bytes at `offset` of the file.
    void read_file(std::uint64_t offset, char* out, std::size_t n) const {
        // Compared by subtraction, since offset + n could wrap around.
        if (offset > file_size || n > file_size - offset) throw CfbError("it ends before the end of its last sector");
        // Reaching the end of the file need not set errno, so an old code left there would be
        // taken for this read's.
        errno = 0;
        if (seek_file(file.get(), static_cast<long long>(offset)) != 0) fail_read();
        if (std::fread(out, 1, n, file.get()) != n) fail_read();
    }

    // The header takes up the place of one sector, so sector 0 starts at 512 with 512-byte sectors
    // and at 4096 with 4096-byte ones.
    std::uint64_t sector_offset(std::uint32_t sector) const noexcept {
        return (static_cast<std::uint64_t>(sector) + 1) << sector_shift;
    }

    // Reads a whole sector or throws; a last sector cut short by the end of the file fails here.
    void read_sector(std::uint32_t sector, std::string& out) const {
        out.resize(sector_size);
        read_file(sector_offset(sector), out.data(), sector_size);
    }

    // Follows a chain of `table` from `start`. With `expected`, exactly that
    // many links are taken (the rest of a longer chain is never read);
    // without, the chain runs to its end. `what` names it in errors.
    std::vector<std::uint32_t> follow(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint64_t limit,
                                      const std::string& what, const std::uint64_t* expected) const {
        std::vector<std::uint32_t> chain;
        // An empty stream has no chain, so its start is not looked at.
        if (expected && *expected == 0) return chain;
        // Checked before anything is followed: a chain visits no sector twice, so it cannot be
        // longer than `limit`.
        if (expected && *expected > limit) throw CfbError(what + " claims more than the file holds");
        // One bit for each possible sector. A repeated sector is an error, which also bounds the
        // loop below to `limit` rounds.
        std::vector<bool> seen(static_cast<std::size_t>(limit), false);
        std::uint32_t s = start;
        while (true) {
            // The end marker is right only when no length was given; with one, arriving here means
            // the chain is shorter than the size it has to cover.
            if (s == ENDOFCHAIN) {
                if (expected) throw CfbError(what + " claims more than its chain holds");
                break;
            }
            if (s == FREESECT || s == FATSECT || s == DIFSECT || s > MAXREGSECT)
                throw CfbError("the chain of " + what + " leads to a sector that holds no data");
            if (s >= limit) throw CfbError("the chain of " + what + " leads past the end of the file");
            if (seen[s]) throw CfbError("the chain of " + what + " loops");
            seen[s] = true;
            chain.push_back(s);
            // Leaves before the next link is looked up, so a bad link after the last needed sector
            // does no harm.
            if (expected && chain.size() == *expected) break;
            // A table may cover fewer sectors than `limit`. A link it lacks counts as free and is
            // refused on the next round, if there is one.
            s = s < table.size() ? table[s] : FREESECT;
        }
        return chain;
    }

    void read_header();
    void read_directory(std::uint32_t first_sector);
    void walk_tree();
};

void CompoundFile::Impl::read_header() {
    // The signature is read by itself first, so that a short file of another kind is reported as
    // not_this_kind, while one that has the signature but ends before 512 bytes is reported as
    // damaged.
    char h[HEADER_BYTES];
    if (file_size < 8) throw CfbError("it is no compound file", FailureKind::not_this_kind);
    read_file(0, h, 8);
    if (!is_compound_file(std::string_view(h, 8))) throw CfbError("it is no compound file", FailureKind::not_this_kind);
    if (file_size < HEADER_BYTES) throw CfbError("it ends within its header");
    read_file(0, h, HEADER_BYTES);
    const std::uint16_t major = le16(h + 0x1A);
    sector_shift = le16(h + 0x1E);
    if (le16(h + 0x1C) != 0xFFFE) throw CfbError("its header gives no known byte order");
    if ((major != 3 && major != 4) || (sector_shift != 9 && sector_shift != 12))
        throw CfbError("its header gives an unknown version or sector size");
    // The size is given as a power of two: 6 means 64 bytes. No other value gets through, so the
    // code below uses 64 and 63 as plain numbers.
    if (le16(h + 0x20) != 6) throw CfbError("its header gives an unknown mini sector size");
    sector_size = std::size_t{1} << sector_shift;
    // A last sector cut short still counts: its bytes are checked when read.
    const std::uint64_t sectors = (file_size - 1) / sector_size;  // file_size >= 512
    // Has to come before the cast to 32 bits. With 512-byte sectors, a file of 1537 bytes gives
    // 1536 / 512 = 3 sectors, the third holding a single byte.
    if (sectors > MAXREGSECT) throw TooLargeError("the compound file has too many sectors");
    sector_count = static_cast<std::uint32_t>(sectors);
    // The table takes four bytes for each sector, so this bounds the memory for `fat` before any
    // of it is reserved.
    if (static_cast<std::uint64_t>(sector_count) * 4 > MAX_COMPOUND_FAT_BYTES)
        throw TooLargeError("the compound file's sector table is too large");
    mini_cutoff = le32(h + 0x38);

    const std::uint32_t fat_sectors = le32(h + 0x2C);
    const std::uint32_t first_dir = le32(h + 0x30);
    const std::uint32_t first_mini_fat = le32(h + 0x3C);
    const std::uint32_t first_difat = le32(h + 0x44);
    const std::uint32_t difat_sectors = le32(h + 0x48);
    const std::size_t per_sector = sector_size / 4;
    // Each sector of the table is a sector of the file: more than the file has
    // is a lie.
    if (fat_sectors > sector_count) throw CfbError("its header claims more table sectors than the file holds");

    // Where the FAT's sectors are: 109 in the header, the rest in a chain of
    // DIFAT sectors, each ending with the next one's number.
    std::vector<std::uint32_t> fat_at;
    fat_at.reserve(fat_sectors);
    for (std::size_t i = 0; i < HEADER_DIFAT_ENTRIES && fat_at.size() < fat_sectors; ++i)
        fat_at.push_back(le32(h + 0x4C + 4 * i));
    std::string sector;
    // With 512-byte sectors each DIFAT sector lists 127 table sectors and then the next DIFAT
    // sector. A table of 300 sectors takes 109 from the header, 127 from the first and the last 64
    // from the second.
    std::uint32_t next = first_difat;
    std::uint32_t difat_read = 0;
    std::vector<bool> seen;
    while (fat_at.size() < fat_sectors) {
        if (difat_read == difat_sectors || next == ENDOFCHAIN || next == FREESECT)
            throw CfbError("its table of table sectors ends too soon");
        if (next >= sector_count) throw CfbError("its table of table sectors leads past the end of the file");
        // Made only when the header's 109 places are not enough, which smaller files never need.
        if (seen.empty()) seen.assign(sector_count, false);
        if (seen[next]) throw CfbError("its table of table sectors loops");
        seen[next] = true;
        read_sector(next, sector);
        ++difat_read;
        for (std::size_t i = 0; i + 1 < per_sector && fat_at.size() < fat_sectors; ++i)
            fat_at.push_back(le32(sector.data() + 4 * i));
        next = le32(sector.data() + 4 * (per_sector - 1));
    }

    // The FAT itself, only as far as sectors of the file go: links past them
    // fail when they are followed.
    const std::size_t kept =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(fat_sectors) * per_sector, sector_count);
    fat.reserve(kept);
    for (std::uint32_t at : fat_at) {
        // Once `kept` links are in, the remaining table sectors are neither read nor checked.
        if (fat.size() >= kept) break;
        if (at >= sector_count) throw CfbError("a sector of its table lies past the end of the file");
        read_sector(at, sector);
        for (std::size_t i = 0; i < per_sector && fat.size() < kept; ++i) fat.push_back(le32(sector.data() + 4 * i));
    }

    // Needs the finished FAT, and has to come before the mini stream, whose start and size are in
    // the root's record. It also makes sure that records[0] exists.
    read_directory(first_dir);

    // The mini stream is the root entry's stream; the mini FAT its table.
    const DirRecord& root = records[0];
    mini_stream_size = root.size;
    if (mini_stream_size > 0) {
        // Rounded up to whole sectors: 1300 bytes in 512-byte sectors need 3.
        const std::uint64_t need = (mini_stream_size + sector_size - 1) / sector_size;
        mini_stream_sectors = follow(fat, root.start, sector_count, "its mini stream", &need);
    }
    // Either marker means that the file has no mini sector table. The table's length is not taken
    // from the header, so its chain is followed to the end marker.
    if (first_mini_fat != ENDOFCHAIN && first_mini_fat != FREESECT) {
        const auto chain = follow(fat, first_mini_fat, sector_count, "its mini sector table", nullptr);
        mini_fat.reserve(chain.size() * per_sector);
        for (std::uint32_t s : chain) {
            read_sector(s, sector);
            for (std::size_t i = 0; i < per_sector; ++i) mini_fat.push_back(le32(sector.data() + 4 * i));
        }
    }
    walk_tree();
}

void CompoundFile::Impl::read_directory(std::uint32_t first_sector) {
    // No length is passed, so the chain has to end with its marker. A first sector that is itself
    // the end marker gives an empty chain.
    const auto chain = follow(fat, first_sector, sector_count, "its directory", nullptr);
    if (chain.empty()) throw CfbError("it has no directory");
    const std::size_t per_sector = sector_size / DIRECTORY_ENTRY_BYTES;
    if (chain.size() * per_sector > MAX_COMPOUND_DIRECTORY_ENTRIES)
        throw TooLargeError("the compound file's directory is too large");
    records.reserve(chain.size() * per_sector);
    std::string sector;
    for (std::uint32_t s : chain) {
        read_sector(s, sector);
        for (std::size_t i = 0; i < per_sector; ++i) {
            const char* p = sector.data() + i * DIRECTORY_ENTRY_BYTES;
            DirRecord r;
            // Only storages, streams and the root keep their fields; any other type is stored as
            // unused.
            r.type = static_cast<std::uint8_t>(p[0x42]);
            if (r.type == 1 || r.type == 2 || r.type == 5) {
                r.name = decode_name(p);
                r.left = le32(p + 0x44);
                r.right = le32(p + 0x48);
                r.child = le32(p + 0x4C);
                r.start = le32(p + 0x74);
                r.size = le64(p + 0x78);
                // Version 3 files may leave garbage in the high half.
                if (sector_shift == 9) r.size &= 0xFFFFFFFFu;
            } else {
                r.type = 0;
            }
            // Unused entries are kept too: the links are positions in the directory, and leaving
            // one out would shift all those after it.
            records.push_back(std::move(r));
        }
    }
    if (records[0].type != 5) throw CfbError("its directory does not start with the root storage");
}

// The red-black tree of each storage walked as a plain list; an entry met
// twice means the links lead back into themselves.
void CompoundFile::Impl::walk_tree() {
    std::vector<bool> seen(records.size(), false);
    // Marked beforehand, so that a link back to the root counts as a loop.
    seen[0] = true;
    struct Todo {
        std::uint32_t index;
        std::string parent;
    };
    // A list of its own instead of recursion: a tree as deep as the directory is long does not use
    // up the call stack.
    std::vector<Todo> todo;
    if (records[0].child != NOSTREAM) todo.push_back({records[0].child, ""});
    std::vector<std::pair<std::uint32_t, Entry>> found;
    while (!todo.empty()) {
        Todo t = std::move(todo.back());
        todo.pop_back();
        if (t.index >= records.size()) throw CfbError("its directory links to an entry it does not hold");
        if (seen[t.index]) throw CfbError("its directory loops");
        seen[t.index] = true;
        const DirRecord& r = records[t.index];
        // This also refuses a second root entry, since type 5 belongs to the first record alone.
        if (r.type != 1 && r.type != 2) throw CfbError("its directory links to an unused entry");
        // Siblings share the parent's path; only a child goes one level down. A stream in storage
        // B inside storage A gets the parent "A/B", and entries directly under the root get an
        // empty one.
        if (r.left != NOSTREAM) todo.push_back({r.left, t.parent});
        if (r.right != NOSTREAM) todo.push_back({r.right, t.parent});
        if (r.type == 1 && r.child != NOSTREAM)
            todo.push_back({r.child, t.parent.empty() ? r.name : t.parent + "/" + r.name});
        Entry e;
        e.name = r.name;
        e.is_stream = r.type == 2;
        e.size = e.is_stream ? r.size : 0;
        // Moved only now, because the links queued above still copy from it.
        e.parent = std::move(t.parent);
        found.emplace_back(t.index, std::move(e));
    }
    // The walk's order depends on the shape of the tree; sorting by record index gives the entries
    // in directory order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.reserve(found.size());
    entry_records.reserve(found.size());
    // Both lists grow together: entry i is described by record entry_records[i], which open()
    // relies on.
    for (auto& [index, e] : found) {
        entries.push_back(std::move(e));
        entry_records.push_back(index);
    }
}

// Either leaves the file fully parsed or throws. The file and its size have to be in place before
// read_header(), which checks every read against that size.
CompoundFile::CompoundFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
    OpenedFile opened = open_regular_file(path);
    if (opened.not_regular) throw CfbError("it is not a regular file", FailureKind::unreadable);
    if (!opened.file)
        throw CfbError(std::strerror(opened.error), FailureKind::unreadable, transient_errno(opened.error));
    impl_->file = std::move(opened.file);
    impl_->file_size = opened.size;
    impl_->read_header();
}

// Defined here because Impl is a complete type only in this file.
CompoundFile::~CompoundFile() = default;

const std::vector<CompoundFile::Entry>& CompoundFile::entries() const noexcept { return impl_->entries; }

// Looks at streams directly under the root only, whereas open() also takes a path through
// storages.
bool CompoundFile::contains(std::string_view name) const {
    for (const Entry& e : impl_->entries)
        if (e.is_stream && e.parent.empty() && same_name(e.name, name)) return true;
    return false;
}

// Splits the name at its last slash: "A/B/C" looks for C in "A/B". The first match in directory
// order wins. The result points back to this object and reads through it, so it must not outlive
// it.
CompoundFile::Stream CompoundFile::open(std::string_view name) const {
    const std::size_t slash = name.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const Impl& d = *impl_;
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        if (!e.is_stream || !same_name(e.parent, parent) || !same_name(e.name, leaf)) continue;
        // Entry carries no start sector; that is only in the directory record.
        const DirRecord& r = d.records[d.entry_records[i]];
        const std::string what = "its stream " + std::string(name);
        Stream s;
        s.file_ = this;
        s.size_ = r.size;
        // The size alone decides which table the start sector belongs to: the same number means a
        // 64-byte piece of the mini stream or a whole sector of the file.
        s.in_mini_stream_ = r.size < d.mini_cutoff;
        if (s.in_mini_stream_) {
            // A stream of 130 bytes needs (130 + 63) / 64 = 3 small sectors.
            const std::uint64_t need = (r.size + 63) / 64;
            s.sectors_ = d.follow(d.mini_fat, r.start, (d.mini_stream_size + 63) / 64, what, &need);
        } else {
            // Comes before the rounding below, which therefore cannot overflow.
            if (r.size > d.file_size) throw CfbError(what + " claims more than the file holds");
            const std::uint64_t need = (r.size + d.sector_size - 1) / d.sector_size;
            s.sectors_ = d.follow(d.fat, r.start, d.sector_count, what, &need);
        }
        return s;
    }
    throw CfbError("it has no stream " + std::string(name));
}

// Fills `out` with exactly `n` bytes or throws, in which case its contents are not to be used.
// Zero bytes at the very end of the stream are allowed.
void CompoundFile::Stream::read_at(std::uint64_t offset, std::size_t n, std::string& out) const {
    if (offset > size_ || n > size_ - offset) throw CfbError("a read passes the end of one of its streams");
    out.resize(n);
    const Impl& d = *file_->impl_;
    std::size_t done = 0;
    if (!in_mini_stream_) {
        const unsigned shift = d.sector_shift;
        while (done < n) {
            const std::uint64_t at = offset + done;
            // For 1000 bytes at offset 700 with 512-byte sectors, this is index 1, 188 bytes in,
            // and the first run is 324 bytes. If the next two sectors follow directly, the run
            // grows to 836 and 1348, is cut to 1000, and one read does it all.
            std::size_t index = static_cast<std::size_t>(at >> shift);
            const std::size_t within = static_cast<std::size_t>(at & (d.sector_size - 1));
            // Sectors that follow each other in the file are read at once.
            std::size_t run = d.sector_size - within;
            const std::uint32_t first = sectors_[index];
            while (done + run < n && index + 1 < sectors_.size() && sectors_[index + 1] == sectors_[index] + 1) {
                ++index;
                run += d.sector_size;
            }
            run = std::min(run, n - done);
            d.read_file(d.sector_offset(first) + within, out.data() + done, run);
            done += run;
        }
        return;
    }
    const std::size_t mini_per_sector = d.sector_size / 64;
    while (done < n) {
        const std::uint64_t at = offset + done;
        // Two steps lead to the bytes: the stream's chain gives a small sector, and the mini
        // stream's chain gives the file sector that holds it. With 512-byte sectors, small sector
        // 19 is in the mini stream's sector at index 2, at 3 * 64 = 192 bytes.
        const std::uint32_t mini = sectors_[static_cast<std::size_t>(at / 64)];
        const std::size_t within = static_cast<std::size_t>(at % 64);
        const std::size_t big = mini / mini_per_sector;
        if (big >= d.mini_stream_sectors.size()) throw CfbError("a chain of its mini stream leads past its end");
        const std::uint32_t sector = d.mini_stream_sectors[big];
        if (d.cached_sector != sector) {
            // Cleared first: if the read throws, the buffer may be partly overwritten and must not
            // pass for the old sector.
            d.cached_sector = FREESECT;
            d.read_sector(sector, d.cached_bytes);
            d.cached_sector = sector;
        }
        const std::size_t from = (mini % mini_per_sector) * 64 + within;
        // At most to the end of this small sector, since the next one in the chain may be anywhere
        // in the mini stream.
        const std::size_t run = std::min<std::size_t>(64 - within, n - done);
        std::memcpy(out.data() + done, d.cached_bytes.data() + from, run);
        done += run;
    }
}

std::string CompoundFile::Stream::read_at(std::uint64_t offset, std::size_t n) const {
    std::string out;
    read_at(offset, n, out);
    return out;
}

std::string CompoundFile::read(std::string_view name, std::size_t max_bytes) const {
    const Stream s = open(name);
    // Refused before the buffer for the whole stream is made.
    if (s.size() > max_bytes)
        throw TooLargeError("its stream " + std::string(name) + " is too large (" + std::to_string(s.size() / MIB) +
                            " MB, at most " + std::to_string(max_bytes / MIB) + " MB)");
    return s.read_at(0, static_cast<std::size_t>(s.size()));
}

// Returns false only when on_chunk stopped the reading; an empty stream gives no chunk and true. A
// stream of 150000 bytes comes as 65536, 65536 and 18928.
bool CompoundFile::read_chunks(std::string_view name, const std::function<bool(std::string_view)>& on_chunk) const {
    const Stream s = open(name);
    std::string buffer;
    for (std::uint64_t at = 0; at < s.size(); at += CHUNK_BYTES) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_BYTES, s.size() - at));
        // The buffer is reused, so the view given to on_chunk holds only until that call returns.
        s.read_at(at, n, buffer);
        if (!on_chunk(buffer)) return false;
    }
    return true;
}

}  // namespace lumerith
