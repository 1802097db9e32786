#include "cache/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cache/encoding.h"
#include "platform/file_lock.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace lumerith {

namespace {

namespace fs = std::filesystem;

// The layout of the tables. Any other number (an older program's, a newer
// one's) means the file is rebuilt, never read.
constexpr int SCHEMA_VERSION = 1;
// "LUMC": tells our file from another program's SQLite database.
constexpr int APPLICATION_ID = 0x4c554d43;
// How long a connection waits for another process's write before giving up;
// the same for the lock the processes open and move aside the file under.
constexpr int BUSY_TIMEOUT_MS = 5000;
// Inserts wait in memory until this many bytes are batched, then go in one
// transaction: one commit per batch, not per file.
constexpr std::size_t BATCH_BYTES = 8u << 20;
constexpr std::size_t BATCH_FILES = 512;
// An entry served is marked as used again only when its mark is older than
// this: the eviction order needs no finer grain, and a warm search of many
// files then writes nothing.
constexpr std::int64_t TOUCH_AFTER_MS = 10 * 60 * 1000;

const char* const SCHEMA =
    "CREATE TABLE entries("
    " path TEXT NOT NULL UNIQUE,"
    " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " format TEXT NOT NULL, version INTEGER NOT NULL,"
    " used INTEGER NOT NULL,"  // last served or stored, ms since 1970: the eviction order
    " bytes INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE INDEX entries_used ON entries(used);";

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A statement, finalised on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    // A statement kept with its connection: reset, not finalised, at the end.
    explicit Statement(sqlite3_stmt* kept) : stmt_(kept), owned_(false) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, std::uint64_t v) { sqlite3_bind_int64(stmt_, i, static_cast<std::int64_t>(v)); }
    void bind(int i, std::string_view text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void bind_blob(int i, std::string_view bytes) {
        sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    int step() { return sqlite3_step(stmt_); }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string_view text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
    }
    std::string_view blob(int col) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
    bool owned_ = true;
};

// A read transaction spans this many finds, or this long, at most: to begin
// and end one costs system calls (the lock in the shared memory, the file's
// size) that are then paid once a batch rather than once a file. Bounded so
// that the entries other processes write meanwhile are soon seen, and their
// log of writes can be folded back into the file.
constexpr unsigned FINDS_PER_TRANSACTION = 256;
constexpr std::chrono::milliseconds READ_TRANSACTION_TIME{100};

// A read connection, with its one query prepared once, and its read
// transaction, which stays open from one find to the next.
struct ReadConnection {
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    bool reading = false;
    unsigned finds = 0;  // in the open transaction
    std::chrono::steady_clock::time_point since;
};

// Ends the connection's read transaction, if one is open.
void end_reading(ReadConnection& c) noexcept {
    if (!c.reading) return;
    c.reading = false;
    if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The connection's read transaction for one more find: the open one, or a new
// one when it has served its share.
int continue_reading(ReadConnection& c) {
    const auto now = std::chrono::steady_clock::now();
    if (c.reading && (c.finds >= FINDS_PER_TRANSACTION || now - c.since > READ_TRANSACTION_TIME)) end_reading(c);
    if (!c.reading) {
        if (const int rc = sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
        c.reading = true;
        c.finds = 0;
        c.since = now;
    }
    ++c.finds;
    return SQLITE_OK;
}

const char* const FIND_SQL =
    "SELECT rowid, size, mtime, ctime, device, inode, format, version, data, used FROM entries WHERE path = ?";

const char* const INSERT_SQL =
    "INSERT INTO entries(path, size, mtime, ctime, device, inode, format, version, used, bytes, data)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(path) DO UPDATE SET size = excluded.size, mtime = excluded.mtime,"
    " ctime = excluded.ctime, device = excluded.device, inode = excluded.inode,"
    " format = excluded.format, version = excluded.version, used = excluded.used,"
    " bytes = excluded.bytes, data = excluded.data";

bool is_damage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
bool is_busy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Whether the header of the file at `file` holds values this SQLite will not
// work with, though it is a database: a write version that makes it read-only
// (byte 18), a read version it cannot read (byte 19), a schema format newer
// than any it knows (bytes 44 to 47). Such a file is as lost as a damaged one.
bool header_refused(const std::string& file) {
    std::ifstream in(fs_path(file), std::ios::binary);
    char h[100];
    if (!in.read(h, sizeof h)) return false;
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return false;  // SQLite says so itself
    const auto byte = [&](int i) { return static_cast<unsigned char>(h[i]); };
    if (byte(18) < 1 || byte(18) > 2 || byte(19) < 1 || byte(19) > 2) return true;
    const std::uint32_t schema_format = std::uint32_t{byte(44)} << 24 | std::uint32_t{byte(45)} << 16 |
                                        std::uint32_t{byte(46)} << 8 | std::uint32_t{byte(47)};
    return schema_format > 4;
}

// What went wrong with a connection, as an error code and its words.
struct DbError {
    int rc = SQLITE_OK;
    std::string message;
};

struct Pending {
    FileStamp stamp;
    std::string format;
    std::uint32_t version = 0;
    std::string data;
    std::uint64_t bytes = 0;
};

class SqliteStore final : public EncodedUnitStore {
public:
    SqliteStore(std::string folder, std::uint64_t limit)
        : folder_(std::move(folder)),
          file_(join_native(folder_, SQLITE_CACHE_FILE)),
          aside_(file_ + ".damaged"),
          lock_file_(file_ + ".lock"),
          limit_(limit) {
        std::unique_lock lock(db_mutex_);
        open_locked(false);
    }

    ~SqliteStore() override {
        flush();
        std::unique_lock lock(db_mutex_);
        close_locked();
    }

    std::optional<std::string> find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept override {
        if (off_.load()) return std::nullopt;
        DbError error;
        try {
            std::shared_lock lock(db_mutex_);
            if (off_.load()) return std::nullopt;
            const std::uint64_t generation = generation_;
            ReadConnection conn = take_reader(error);
            sqlite3* const db = conn.db;
            if (!db) {
                lock.unlock();
                if (!is_busy(error.rc)) trouble(error, StoreTroubleKind::cache_read_failed, generation);
                return std::nullopt;
            }
            std::optional<std::string> found;
            {
                Statement q(conn.find);
                error.rc = q.prepared();
                if (error.rc == SQLITE_OK) error.rc = continue_reading(conn);
                if (error.rc == SQLITE_OK) {
                    q.bind(1, std::string_view(stamp.path));
                    error.rc = q.step();
                    if (error.rc == SQLITE_ROW) {
                        error.rc = SQLITE_OK;
                        const bool same = static_cast<std::uint64_t>(q.integer(1)) == stamp.size &&
                                          q.integer(2) == stamp.mtime_ns && q.integer(3) == stamp.ctime_ns &&
                                          static_cast<std::uint64_t>(q.integer(4)) == stamp.device &&
                                          static_cast<std::uint64_t>(q.integer(5)) == stamp.inode &&
                                          q.text(6) == reader.format &&
                                          static_cast<std::uint32_t>(q.integer(7)) == reader.version;
                        if (same) {
                            // Bytes that do not check out were changed on disk.
                            if (entry_checks_out(q.blob(8)))
                                found.emplace(q.blob(8));
                            else
                                error = {SQLITE_CORRUPT, "an entry does not check out"};
                            if (found && now_ms() - q.integer(9) > TOUCH_AFTER_MS) touch(q.integer(0));
                        }
                    } else if (error.rc == SQLITE_DONE) {
                        error.rc = SQLITE_OK;
                    }
                }
                if (error.rc != SQLITE_OK && error.message.empty()) error.message = sqlite3_errmsg(db);
            }
            // A failed read starts its next try afresh.
            if (error.rc != SQLITE_OK) end_reading(conn);
            give_reader(conn);
            lock.unlock();
            if (error.rc != SQLITE_OK) {
                if (!is_busy(error.rc)) trouble(error, StoreTroubleKind::cache_read_failed, generation);
                return std::nullopt;
            }
            return found;
        } catch (...) {
            return std::nullopt;  // no memory for the entry: read the file instead
        }
    }

    void put(const FileStamp& stamp, const ReaderId& reader, const StoredFile& file) noexcept override {
        if (off_.load()) return;
        try {
            put_encoded(stamp, reader, encode_stored_file(file));
        } catch (...) {
        }
    }

    void put_encoded(const FileStamp& stamp, const ReaderId& reader, std::string bytes) noexcept override {
        if (off_.load()) return;
        bool full = false;
        try {
            Pending p{stamp, std::string(reader.format), reader.version, std::move(bytes), 0};
            p.bytes = p.data.size();
            std::lock_guard lock(pending_mutex_);
            pending_bytes_ += p.bytes;
            pending_.push_back(std::move(p));
            full = pending_bytes_ >= BATCH_BYTES || pending_.size() >= BATCH_FILES;
        } catch (...) {
            return;  // not kept: the next search reads the file again
        }
        if (full) flush();
    }

    void drop_missing(const std::string& folder, std::span<const std::string> present) noexcept override {
        if (off_.load()) return;
        flush();
        try {
            // Paths below the folder, as a walk joins them.
            const std::string prefix = join_native(folder, "");
            std::string upper = prefix;
            upper.back() = static_cast<char>(upper.back() + 1);
            std::vector<std::string_view> sorted(present.begin(), present.end());
            std::sort(sorted.begin(), sorted.end());
            write([&](sqlite3* db) -> int {
                std::vector<std::int64_t> gone;
                {
                    Statement q(db, "SELECT rowid, path FROM entries WHERE path >= ? AND path < ?");
                    if (q.prepared() != SQLITE_OK) return q.prepared();
                    q.bind(1, std::string_view(prefix));
                    q.bind(2, std::string_view(upper));
                    int rc;
                    while ((rc = q.step()) == SQLITE_ROW) {
                        if (!std::binary_search(sorted.begin(), sorted.end(), q.text(1))) gone.push_back(q.integer(0));
                    }
                    if (rc != SQLITE_DONE) return rc;
                }
                Statement del(db, "DELETE FROM entries WHERE rowid = ?");
                if (del.prepared() != SQLITE_OK) return del.prepared();
                for (const std::int64_t id : gone) {
                    del.bind(1, id);
                    if (const int rc = del.step(); rc != SQLITE_DONE) return rc;
                    del.reset();
                }
                return SQLITE_OK;
            });
        } catch (...) {
        }
    }

    void flush() noexcept override {
        std::vector<Pending> batch;
        std::vector<std::int64_t> touched;
        {
            std::lock_guard lock(pending_mutex_);
            batch.swap(pending_);
            touched.swap(touched_);
            pending_bytes_ = 0;
        }
        // The next search sees what this one and others wrote.
        end_idle_reads();
        if (off_.load() || (batch.empty() && touched.empty())) return;
        const std::int64_t used = now_ms();
        write([&](sqlite3* db) -> int {
            Statement ins(db, INSERT_SQL);
            if (ins.prepared() != SQLITE_OK) return ins.prepared();
            for (const Pending& p : batch) {
                ins.bind(1, std::string_view(p.stamp.path));
                ins.bind(2, p.stamp.size);
                ins.bind(3, p.stamp.mtime_ns);
                ins.bind(4, p.stamp.ctime_ns);
                ins.bind(5, p.stamp.device);
                ins.bind(6, p.stamp.inode);
                ins.bind(7, std::string_view(p.format));
                ins.bind(8, std::int64_t{p.version});
                ins.bind(9, used);
                ins.bind(10, p.bytes);
                ins.bind_blob(11, p.data);
                if (const int rc = ins.step(); rc != SQLITE_DONE) return rc;
                ins.reset();
            }
            Statement upd(db, "UPDATE entries SET used = ? WHERE rowid = ?");
            if (upd.prepared() != SQLITE_OK) return upd.prepared();
            for (const std::int64_t id : touched) {
                upd.bind(1, used);
                upd.bind(2, id);
                if (const int rc = upd.step(); rc != SQLITE_DONE) return rc;
                upd.reset();
            }
            return evict(db);
        });
    }

    bool clear() noexcept override {
        end_idle_reads();
        {
            std::lock_guard lock(pending_mutex_);
            pending_.clear();
            touched_.clear();
            pending_bytes_ = 0;
        }
        const auto empty = [](sqlite3* db) {
            return sqlite3_exec(db, "DELETE FROM entries", nullptr, nullptr, nullptr);
        };
        // A file found damaged on the way is replaced by an empty one, which is emptied too.
        bool cleared = write(empty) || write(empty);
        if (cleared) {
            // Give the space back to the disk; another process reading now only
            // delays that to a later clear.
            std::shared_lock lock(db_mutex_);
            std::lock_guard write_lock(write_mutex_);
            if (writer_) sqlite3_exec(writer_, "VACUUM", nullptr, nullptr, nullptr);
        }
        // The documents' text stays on disk in a file that cannot be opened,
        // and in the copies moved aside: the files themselves go.
        const FileLock guard(lock_file_, std::chrono::milliseconds(BUSY_TIMEOUT_MS));
        std::vector<std::string> doomed;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (off_.load()) doomed.push_back(file_ + suffix);
            doomed.push_back(aside_ + suffix);
        }
        if (off_.load()) cleared = true;
        // Without the lock too (it may be what cannot be made): the files go
        // in any case, and a search that finds its file gone makes a new one.
        std::optional<StoreTrouble> why;
        for (const std::string& f : doomed) {
            std::error_code ec;
            if (!fs::remove(fs_path(f), ec) && ec && !why)
                why = StoreTrouble{StoreTroubleKind::cache_remove_failed, file_, f, ec.message()};
        }
        if (why) cleared = false;
        if (!cleared) {
            try {
                std::lock_guard lock(reason_mutex_);
                notices_.push_back(why.value_or(StoreTrouble{StoreTroubleKind::cache_not_emptied, file_, {}, {}}));
            } catch (...) {
            }
        }
        return cleared;
    }

    StoreStats stats() noexcept override {
        StoreStats s;
        if (off_.load()) return s;
        std::shared_lock lock(db_mutex_);
        std::lock_guard write_lock(write_mutex_);
        if (!writer_) return s;
        Statement q(writer_, "SELECT count(*) FROM entries");
        if (q.prepared() == SQLITE_OK && q.step() == SQLITE_ROW) s.entries = static_cast<std::uint64_t>(q.integer(0));
        // The bytes on disk, the log of recent writes included.
        for (const std::string& f : {file_, file_ + "-wal"}) {
            std::error_code ec;
            const auto n = fs::file_size(fs_path(f), ec);
            if (!ec) s.bytes += n;
        }
        return s;
    }

    bool off() const noexcept override { return off_.load(); }
    std::vector<StoreTrouble> take_notices() override {
        std::lock_guard lock(reason_mutex_);
        return std::exchange(notices_, {});
    }
    std::optional<StoreTrouble> off_reason() const override {
        std::lock_guard lock(reason_mutex_);
        return off_reason_;
    }

private:
    // Under db_mutex_ held exclusively. `damaged`: the file this process has
    // had open was found damaged, and goes aside first unless another process
    // has already put it there. Every process opens and moves aside under one
    // lock, so that two that find the same damage at once move it once: the
    // second would move the first one's new file, journal and all.
    void open_locked(bool damaged) {
        std::error_code ec;
        fs::create_directories(fs_path(folder_), ec);
        // The cache holds the text of documents that may be confidential.
        fs::permissions(fs_path(folder_), fs::perms::owner_all, fs::perm_options::replace, ec);
        // A lock file that cannot be made (a folder of another user's) leaves
        // nobody to agree with: the opening below says what is wrong.
        const FileLock guard(lock_file_, std::chrono::milliseconds(BUSY_TIMEOUT_MS));
        if (guard.timed_out()) {
            turn_off(StoreTroubleKind::cache_lock_timeout);
            return;
        }
        bool moved = false;
        if (damaged) moved = move_aside_locked();
        // "database is locked" while another process sets the file up is
        // waited out within the busy timeout, as any other wait for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
        for (;;) {
#ifndef _WIN32
            // Made here so that it is born 0600; SQLite gives its journal files the same mode.
            if (const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
#endif
            DbError error;
            // A write version that forbids writing is otherwise met only at the
            // first write, long after the opening. Read before any connection
            // is open: closing a descriptor of the file would drop the locks
            // of this process's connections on it.
            if (header_refused(file_)) {
                error = {SQLITE_READONLY, "its header allows no writing"};
            } else {
                writer_ = open_connection(error);
                if (writer_) error = prepare_schema(writer_);
            }
            // Nobody renames the file while the lock is held: this is the
            // file the connections have open (made by now, if it was missing).
            opened_ = file_state(file_);
            if (error.rc == SQLITE_OK) return;
            close_locked();
            if (is_busy(error.rc) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (!moved && unusable(error)) {
                moved = move_aside_locked();
                if (moved) continue;
            }
            turn_off(StoreTroubleKind::cache_open_failed, error.message);
            return;
        }
    }

    // Whether the file behind `error` can never be used as it is: damaged,
    // refused by its header, or holding tables of another program.
    bool unusable(const DbError& error) const {
        if (is_busy(error.rc) || (error.rc & 0xff) == SQLITE_NOMEM) return false;
        return is_damage(error.rc) || header_refused(file_);
    }

    sqlite3* open_connection(DbError& error) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(file_.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            error = {rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
        return db;
    }

    // The tables as this program writes them; an old or unknown layout is dropped.
    // No waiting for the disk: a killed process loses nothing the system
    // already holds, and what a crash of the system leaves half-written is
    // found by the checks (SQLite's and each entry's checksum) and rebuilt.
    DbError prepare_schema(sqlite3* db) {
        auto fail = [&](int rc) { return DbError{rc, sqlite3_errmsg(db)}; };
        int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        std::int64_t app = 0, version = 0, tables = 0;
        {
            Statement a(db, "PRAGMA application_id"), v(db, "PRAGMA user_version"),
                t(db, "SELECT count(*) FROM sqlite_master");
            if ((rc = a.step()) != SQLITE_ROW || (rc = v.step()) != SQLITE_ROW || (rc = t.step()) != SQLITE_ROW) {
                const DbError e = fail(rc);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return e;
            }
            app = a.integer(0);
            version = v.integer(0);
            tables = t.integer(0);
        }
        if (app != APPLICATION_ID || version != SCHEMA_VERSION) {
            // Drop whatever is there, ours of another version or not ours at all.
            std::vector<std::string> drops;
            {
                Statement q(db,
                            "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view')"
                            " AND name NOT LIKE 'sqlite_%'");
                while ((rc = q.step()) == SQLITE_ROW)
                    drops.push_back("DROP " + std::string(q.text(0)) + " IF EXISTS \"" + std::string(q.text(1)) + "\"");
            }
            (void)tables;
            for (const std::string& d : drops) sqlite3_exec(db, d.c_str(), nullptr, nullptr, nullptr);
            const std::string pragmas = "PRAGMA application_id = " + std::to_string(APPLICATION_ID) +
                                        "; PRAGMA user_version = " + std::to_string(SCHEMA_VERSION);
            if ((rc = sqlite3_exec(db, SCHEMA, nullptr, nullptr, nullptr)) != SQLITE_OK ||
                (rc = sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
                const DbError e = fail(rc);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return e;
            }
        }
        if (!tables_are_ours(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return {SQLITE_CORRUPT, "its tables are not this program's"};
        }
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const DbError e = fail(rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return e;
        }
        return {};
    }

    // Whether the file holds our tables and nothing else, column by column:
    // another program's tables under our application id and version would
    // fail every query ("no such column").
    static bool tables_are_ours(sqlite3* db) {
        static const char* const columns[][2] = {
            {"path", "TEXT"},      {"size", "INTEGER"},  {"mtime", "INTEGER"}, {"ctime", "INTEGER"},
            {"device", "INTEGER"}, {"inode", "INTEGER"}, {"format", "TEXT"},   {"version", "INTEGER"},
            {"used", "INTEGER"},   {"bytes", "INTEGER"}, {"data", "BLOB"},
        };
        {
            Statement q(db, "SELECT name, type FROM pragma_table_info('entries') ORDER BY cid");
            std::size_t n = 0;
            while (q.step() == SQLITE_ROW) {
                if (n == std::size(columns) || q.text(0) != columns[n][0] || q.text(1) != columns[n][1]) return false;
                ++n;
            }
            if (n != std::size(columns)) return false;
        }
        Statement others(db,
                         "SELECT count(*) FROM sqlite_master WHERE name NOT IN"
                         " ('entries', 'entries_used', 'sqlite_autoindex_entries_1')");
        if (others.step() != SQLITE_ROW || others.integer(0) != 0) return false;
        // The queries themselves, the path's uniqueness included.
        for (const char* sql : {FIND_SQL, INSERT_SQL}) {
            Statement q(db, sql);
            if (q.prepared() != SQLITE_OK) return false;
        }
        return true;
    }

    void close_locked() noexcept {
        for (const ReadConnection& c : readers_) {
            sqlite3_finalize(c.find);
            sqlite3_close(c.db);
        }
        readers_.clear();
        sqlite3_close(writer_);
        writer_ = nullptr;
    }

    // Whether the file at the cache's name is still the one its connections
    // have open.
    bool still_opened() const noexcept {
        const std::optional<FileState> now = file_state(file_);
        return now && opened_ && now->device == opened_->device && now->inode == opened_->inode;
    }

    // Under the lock: the damaged file goes beside it under ".damaged" (an
    // older one replaced), its journal files with it, so that the next open
    // starts an empty file. Not when the file there is no longer the one this
    // process had open: another process moved it aside and made a new one,
    // which is used as it is. Whether this process moved it.
    bool move_aside_locked() noexcept {
        if (!still_opened()) return false;
        std::error_code ec;
        fs::rename(fs_path(file_), fs_path(aside_), ec);
        if (ec) return false;
        for (const char* journal : {"-wal", "-shm"}) {
            fs::remove(fs_path(aside_ + journal), ec);
            fs::rename(fs_path(file_ + journal), fs_path(aside_ + journal), ec);
        }
        try {
            std::lock_guard lock(reason_mutex_);
            notices_.push_back(StoreTrouble{StoreTroubleKind::cache_moved_aside, file_, aside_, {}});
        } catch (...) {
        }
        return true;
    }

    // A failure of the cache: damage is moved aside and the file rebuilt,
    // anything else turns the cache off. Never with db_mutex_ held.
    // `generation`: of the file the failure came from.
    void trouble(const DbError& error, StoreTroubleKind doing, std::uint64_t generation) noexcept {
        try {
            if (is_busy(error.rc) || (error.rc & 0xff) == SQLITE_NOMEM) {
                turn_off(doing, error.message);
                return;
            }
            std::unique_lock lock(db_mutex_);
            // Another thread may have rebuilt it already.
            if (off_.load() || generation != generation_) return;
            // Closed before unusable() reads the header (see open_locked).
            close_locked();
            if (!unusable(error)) {
                turn_off(doing, error.message);
                return;
            }
            ++generation_;
            open_locked(true);
        } catch (...) {
            off_ = true;
        }
    }

    void turn_off(StoreTroubleKind kind, const std::string& detail = {}) noexcept {
        try {
            std::lock_guard lock(reason_mutex_);
            if (off_.exchange(true)) return;
            off_reason_ = StoreTrouble{kind, file_, {}, detail};
        } catch (...) {
            off_ = true;
        }
    }

    // Under db_mutex_ (shared): a connection for this thread's read.
    ReadConnection take_reader(DbError& error) {
        {
            std::lock_guard lock(pool_mutex_);
            if (!readers_.empty()) {
                const ReadConnection c = readers_.back();
                readers_.pop_back();
                return c;
            }
        }
        // A new connection opens the file by its name, which another process
        // may have given to a new file since (one it may still be setting
        // up): then this process opens that file too, as after damage.
        const DbError moved{SQLITE_CORRUPT, "the file was replaced by another search"};
        if (!still_opened()) {
            error = moved;
            return {};
        }
        ReadConnection c;
        c.db = open_connection(error);
        if (!c.db) return {};
        const int rc = sqlite3_prepare_v3(c.db, FIND_SQL, -1, SQLITE_PREPARE_PERSISTENT, &c.find, nullptr);
        if (rc != SQLITE_OK || !still_opened()) {
            error = rc != SQLITE_OK && still_opened() ? DbError{rc, sqlite3_errmsg(c.db)} : moved;
            sqlite3_finalize(c.find);
            sqlite3_close(c.db);
            return {};
        }
        return c;
    }
    // Ends the read transactions of the connections not in use.
    void end_idle_reads() noexcept {
        std::shared_lock lock(db_mutex_);
        std::lock_guard pool_lock(pool_mutex_);
        for (ReadConnection& c : readers_) end_reading(c);
    }
    void give_reader(const ReadConnection& c) noexcept {
        try {
            std::lock_guard lock(pool_mutex_);
            readers_.push_back(c);
        } catch (...) {
            sqlite3_finalize(c.find);
            sqlite3_close(c.db);
        }
    }

    void touch(std::int64_t rowid) noexcept {
        try {
            std::lock_guard lock(pending_mutex_);
            touched_.push_back(rowid);
        } catch (...) {
        }
    }

    // One transaction on the writer connection. A busy file skips the work
    // (it is only a cache); damage and other failures go to trouble().
    // Whether the work was committed.
    template <class Work>
    bool write(Work&& work) noexcept {
        DbError error;
        std::uint64_t generation = 0;
        {
            std::shared_lock lock(db_mutex_);
            std::lock_guard write_lock(write_mutex_);
            if (off_.load() || !writer_) return false;
            generation = generation_;
            int rc = sqlite3_exec(writer_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                try {
                    rc = work(writer_);
                } catch (...) {
                    rc = SQLITE_NOMEM;
                }
                if (rc == SQLITE_OK) rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) {
                    error = {rc, sqlite3_errmsg(writer_)};
                    sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
                }
            } else {
                error = {rc, sqlite3_errmsg(writer_)};
            }
        }
        if (error.rc != SQLITE_OK && !is_busy(error.rc) && (error.rc & 0xff) != SQLITE_NOMEM)
            trouble(error, StoreTroubleKind::cache_write_failed, generation);
        return error.rc == SQLITE_OK;
    }

    // Inside a write: the least recently used entries go until the pages in
    // use fit in the limit again, with some room so that this is not done on
    // every batch.
    int evict(sqlite3* db) {
        auto used_bytes = [&]() -> std::uint64_t {
            Statement p(db,
                        "SELECT (page_count - freelist_count) * page_size"
                        " FROM pragma_page_count(), pragma_freelist_count(), pragma_page_size()");
            return p.step() == SQLITE_ROW ? static_cast<std::uint64_t>(p.integer(0)) : 0;
        };
        if (used_bytes() <= limit_) return SQLITE_OK;
        const std::uint64_t target = limit_ / 10 * 9;
        Statement del(db, "DELETE FROM entries WHERE rowid IN (SELECT rowid FROM entries ORDER BY used LIMIT 8)");
        if (del.prepared() != SQLITE_OK) return del.prepared();
        while (used_bytes() > target) {
            if (const int rc = del.step(); rc != SQLITE_DONE) return rc;
            del.reset();
            if (sqlite3_changes(db) == 0) break;
        }
        return SQLITE_OK;
    }

    const std::string folder_;
    const std::string file_;
    const std::string aside_;      // where a damaged file goes
    const std::string lock_file_;  // held to open the file and to move it aside
    const std::uint64_t limit_;
    std::optional<FileState> opened_;  // of the file the connections have open

    std::atomic<bool> off_{false};
    std::uint64_t generation_ = 0;  // of the file now open: raised when a damaged one is replaced
    mutable std::mutex reason_mutex_;
    std::optional<StoreTrouble> off_reason_;
    std::vector<StoreTrouble> notices_;

    // Shared by every use of a connection; exclusive to close, move aside and reopen.
    std::shared_mutex db_mutex_;
    std::mutex write_mutex_;  // the one writer connection of this process
    sqlite3* writer_ = nullptr;
    std::mutex pool_mutex_;
    std::vector<ReadConnection> readers_;  // idle read connections

    std::mutex pending_mutex_;
    std::vector<Pending> pending_;
    std::vector<std::int64_t> touched_;
    std::size_t pending_bytes_ = 0;
};

}  // namespace

std::shared_ptr<UnitStore> open_sqlite_store(const std::string& folder, std::uint64_t size_limit) {
    // SQLite's count of the memory it holds takes one lock of the whole
    // process on every allocation, where the read connections of a search
    // queue one after the other; nothing here asks for the count. Set before
    // SQLite's first use (at the first store; the static makes any other
    // thread wait), else it is refused and changes nothing.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    return std::make_shared<SqliteStore>(folder, size_limit);
}

}  // namespace lumerith
