#include "cache/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cache/encoding.h"
#include "platform/paths.h"

namespace lumerith {

namespace {

namespace fs = std::filesystem;

// The layout of the tables. Any other number (an older program's, a newer
// one's) means the file is rebuilt, never read.
constexpr int SCHEMA_VERSION = 1;
// "LUMC": tells our file from another program's SQLite database.
constexpr int APPLICATION_ID = 0x4c554d43;
// How long a connection waits for another process's write before giving up.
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

// A read connection, with its one query prepared once.
struct ReadConnection {
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
};

const char* const FIND_SQL =
    "SELECT rowid, size, mtime, ctime, device, inode, format, version, data, used FROM entries WHERE path = ?";

bool is_damage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
bool is_busy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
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

class SqliteStore final : public UnitStore {
public:
    SqliteStore(std::string folder, std::uint64_t limit)
        : folder_(std::move(folder)), file_(join_native(folder_, SQLITE_CACHE_FILE)), limit_(limit) {
        std::unique_lock lock(db_mutex_);
        open_locked(true);
    }

    ~SqliteStore() override {
        flush();
        std::unique_lock lock(db_mutex_);
        close_locked();
    }

    std::optional<StoredFile> find(const FileStamp& stamp, const ReaderId& reader) noexcept override {
        try {
            if (std::optional<std::string> bytes = find_encoded(stamp, reader)) return decode_stored_file(*bytes);
        } catch (...) {
        }
        return std::nullopt;
    }

    std::optional<std::string> find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept override {
        if (off_.load()) return std::nullopt;
        DbError error;
        try {
            std::shared_lock lock(db_mutex_);
            if (off_.load()) return std::nullopt;
            const std::uint64_t generation = generation_;
            const ReadConnection conn = take_reader(error);
            sqlite3* const db = conn.db;
            if (!db) {
                lock.unlock();
                if (!is_busy(error.rc)) trouble(error, "read", generation);
                return std::nullopt;
            }
            std::optional<std::string> found;
            {
                Statement q(conn.find);
                error.rc = q.prepared();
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
            give_reader(conn);
            lock.unlock();
            if (error.rc != SQLITE_OK) {
                if (!is_busy(error.rc)) trouble(error, "read", generation);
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
        if (off_.load() || (batch.empty() && touched.empty())) return;
        const std::int64_t used = now_ms();
        write([&](sqlite3* db) -> int {
            Statement ins(
                db,
                "INSERT INTO entries(path, size, mtime, ctime, device, inode, format, version, used, bytes, data)"
                " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT(path) DO UPDATE SET size = excluded.size, mtime = excluded.mtime,"
                " ctime = excluded.ctime, device = excluded.device, inode = excluded.inode,"
                " format = excluded.format, version = excluded.version, used = excluded.used,"
                " bytes = excluded.bytes, data = excluded.data");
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

    void clear() noexcept override {
        {
            std::lock_guard lock(pending_mutex_);
            pending_.clear();
            touched_.clear();
            pending_bytes_ = 0;
        }
        write([](sqlite3* db) { return sqlite3_exec(db, "DELETE FROM entries", nullptr, nullptr, nullptr); });
        // Give the space back to the disk; another process reading now only
        // delays that to a later clear.
        std::shared_lock lock(db_mutex_);
        std::lock_guard write_lock(write_mutex_);
        if (writer_) sqlite3_exec(writer_, "VACUUM", nullptr, nullptr, nullptr);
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
    std::vector<std::string> take_notices() override {
        std::lock_guard lock(reason_mutex_);
        return std::exchange(notices_, {});
    }
    std::string off_reason() const override {
        std::lock_guard lock(reason_mutex_);
        return off_reason_;
    }

private:
    // Under db_mutex_ held exclusively. `first`: a damaged file may be moved
    // aside and the open tried once more.
    void open_locked(bool first) {
        std::error_code ec;
        fs::create_directories(fs_path(folder_), ec);
        // The cache holds the text of documents that may be confidential.
        fs::permissions(fs_path(folder_), fs::perms::owner_all, fs::perm_options::replace, ec);
#ifndef _WIN32
        // Made here so that it is born 0600; SQLite gives its journal files the same mode.
        if (const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
#endif
        DbError error;
        writer_ = open_connection(error);
        if (writer_) error = prepare_schema(writer_);
        if (error.rc == SQLITE_OK) return;
        close_locked();
        if (is_damage(error.rc) && first) {
            move_aside_locked();
            open_locked(false);
            return;
        }
        turn_off("cannot open " + file_ + ": " + error.message);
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
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const DbError e = fail(rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return e;
        }
        return {};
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

    // The damaged file goes beside it under ".damaged" (an older one replaced),
    // its journal files with it; the next open starts an empty file.
    void move_aside_locked() noexcept {
        std::error_code ec;
        const std::string aside = file_ + ".damaged";
        fs::rename(fs_path(file_), fs_path(aside), ec);
        fs::remove(fs_path(file_ + "-wal"), ec);
        fs::remove(fs_path(file_ + "-shm"), ec);
        try {
            std::lock_guard lock(reason_mutex_);
            notices_.push_back("the text cache " + file_ + " was damaged: moved aside to " + aside +
                               " and started afresh");
        } catch (...) {
        }
    }

    // A failure of the cache: damage is moved aside and the file rebuilt,
    // anything else turns the cache off. Never with db_mutex_ held.
    // `generation`: of the file the failure came from.
    void trouble(const DbError& error, const char* doing, std::uint64_t generation) noexcept {
        try {
            if (is_damage(error.rc)) {
                std::unique_lock lock(db_mutex_);
                // Another thread may have rebuilt it already.
                if (off_.load() || generation != generation_) return;
                ++generation_;
                close_locked();
                move_aside_locked();
                open_locked(false);
                return;
            }
            turn_off(std::string("cannot ") + doing + " " + file_ + ": " + error.message);
        } catch (...) {
            off_ = true;
        }
    }

    void turn_off(const std::string& why) noexcept {
        try {
            std::lock_guard lock(reason_mutex_);
            if (off_.exchange(true)) return;
            off_reason_ = "the text cache is off for this search: " + why;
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
        ReadConnection c;
        c.db = open_connection(error);
        if (!c.db) return {};
        const int rc = sqlite3_prepare_v3(c.db, FIND_SQL, -1, SQLITE_PREPARE_PERSISTENT, &c.find, nullptr);
        if (rc != SQLITE_OK) {
            error = {rc, sqlite3_errmsg(c.db)};
            sqlite3_close(c.db);
            return {};
        }
        return c;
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
    template <class Work>
    void write(Work&& work) noexcept {
        DbError error;
        std::uint64_t generation = 0;
        {
            std::shared_lock lock(db_mutex_);
            std::lock_guard write_lock(write_mutex_);
            if (off_.load() || !writer_) return;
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
            trouble(error, "write", generation);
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
    const std::uint64_t limit_;

    std::atomic<bool> off_{false};
    std::uint64_t generation_ = 0;  // of the file now open: raised when a damaged one is replaced
    mutable std::mutex reason_mutex_;
    std::string off_reason_;
    std::vector<std::string> notices_;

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
    return std::make_shared<SqliteStore>(folder, size_limit);
}

}  // namespace lumerith
