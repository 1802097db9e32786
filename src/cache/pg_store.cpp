#include "cache/pg_store.h"

#include <libpq-fe.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <dlfcn.h>
#include <poll.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cache/encoding.h"
#include "platform/paths.h"
#include "platform/shared_name.h"
#include "text/escape.h"

namespace lumerith {

namespace {

using Clock = std::chrono::steady_clock;

// The libpq functions the store calls. On Linux libpq and what it brings
// (Kerberos, LDAP, TLS...) are loaded at the first connect rather than at
// every start, since only a search with a shared index needs them; on
// Windows the program links the DLL as before.
// clang-format off
#define LUMERITH_PQ_FUNCTIONS(X)                                                                         \
    X(clear) X(connectdbParams) X(consumeInput) X(errorMessage) X(finish) X(flush) X(getResult)          \
    X(getisnull) X(getlength) X(getvalue) X(isBusy) X(ntuples) X(resultErrorField) X(resultErrorMessage) \
    X(resultStatus) X(sendQuery) X(sendQueryParams) X(setNoticeProcessor) X(socket) X(status)
// clang-format on

struct Pq {
#define LUMERITH_PQ_POINTER(name) decltype(&PQ##name) name = nullptr;
    LUMERITH_PQ_FUNCTIONS(LUMERITH_PQ_POINTER)
#undef LUMERITH_PQ_POINTER
};

// The table, filled once; `error` says why it could not be (then the
// pointers are not to be called).
struct PqLoad {
    Pq api;
    std::string error;
};

const PqLoad& load_pq() {
    static PqLoad loaded;
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef _WIN32
#define LUMERITH_PQ_LINKED(name) loaded.api.name = &PQ##name;
        LUMERITH_PQ_FUNCTIONS(LUMERITH_PQ_LINKED)
#undef LUMERITH_PQ_LINKED
#else
        // Never closed: the library stays for the rest of the process.
        void* lib = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            loaded.error = why ? why : "libpq.so.5: cannot be loaded";
            return;
        }
        // A library without one of them (too old, not libpq at all) is as
        // good as none.
#define LUMERITH_PQ_SYMBOL(name)                                                           \
    if (loaded.error.empty()) {                                                            \
        ::dlerror();                                                                       \
        loaded.api.name = reinterpret_cast<decltype(&PQ##name)>(::dlsym(lib, "PQ" #name)); \
        if (!loaded.api.name) {                                                            \
            const char* why = ::dlerror();                                                 \
            loaded.error = why ? why : "libpq.so.5: no PQ" #name;                          \
        }                                                                                  \
    }
        LUMERITH_PQ_FUNCTIONS(LUMERITH_PQ_SYMBOL)
#undef LUMERITH_PQ_SYMBOL
#endif
    });
    return loaded;
}

// Only once load_pq() succeeded: a store that could not load it is off
// before it calls any.
const Pq& pq() { return load_pq().api; }

// The server is not trusted to be there: a connection that takes longer, or
// a statement that runs longer, turns the index off and the search reads the
// files instead.
constexpr const char* CONNECT_TIMEOUT_S = "5";
constexpr const char* TCP_USER_TIMEOUT_MS = "5000";
// The server cancels a statement after this; the client gives up a little
// later still in case the server cannot even say so.
// An entry lost to a server crash is only a file read again: commits need
// not wait for the disk.
constexpr const char* SESSION_SETTINGS =
    "SET statement_timeout = 5000; SET lock_timeout = 5000; SET idle_in_transaction_session_timeout = 10000;"
    " SET synchronous_commit = off";
constexpr const char* SQL_LZ4 = "SET default_toast_compression = 'lz4'";
constexpr auto CLIENT_DEADLINE = std::chrono::seconds(8);
constexpr std::size_t MAX_BODY = std::size_t{256} << 20;

// Any one number, the same in every client: creators of the tables queue on
// it. A session lock, taken outside the transaction that creates: only a new
// transaction is sure to see the tables that the client before us committed
// while we waited (the server's catalog caches are refreshed at its start).
constexpr const char* CREATE_LOCK = "SELECT pg_advisory_lock(7391046211)";
constexpr const char* CREATE_UNLOCK = "SELECT pg_advisory_unlock(7391046211)";

constexpr const char* SQL_SCHEMA_EXISTS = "SELECT to_regclass('lumerith_schema') IS NOT NULL";
constexpr const char* SQL_SCHEMA_VERSION = "SELECT max(version) FROM lumerith_schema";
constexpr const char* SQL_CREATE_ENTRIES =
    "CREATE TABLE lumerith_entries ("
    " path bytea PRIMARY KEY,"
    " size bigint NOT NULL,"
    " mtime_ns bigint NOT NULL,"
    " format text NOT NULL,"
    " reader_version integer NOT NULL,"
    " body bytea NOT NULL,"
    " written timestamptz NOT NULL DEFAULT now())";
constexpr const char* SQL_CREATE_SCHEMA = "CREATE TABLE lumerith_schema (version integer NOT NULL)";
constexpr const char* SQL_SET_VERSION = "INSERT INTO lumerith_schema (version) VALUES ($1)";

constexpr const char* SQL_FIND =
    "SELECT body FROM lumerith_entries"
    " WHERE path = $1 AND size = $2 AND mtime_ns = $3 AND format = $4 AND reader_version = $5";
// The entries of a batch of files in one round trip; a body past $2 bytes
// stays on the server until its file is asked about alone, so that a batch
// holds little memory whatever the files.
constexpr const char* SQL_FIND_MANY =
    "SELECT path, size, mtime_ns, format, reader_version, CASE WHEN octet_length(body) <= $2 THEN body END"
    " FROM lumerith_entries WHERE path = ANY($1)";
constexpr std::size_t FETCH_BATCH = 16;
constexpr const char* FETCH_BODY_LIMIT = "524288";
// How far the fetching runs ahead of the search's questions. While the
// search threads read files the index does not keep, the entries of the
// next kept ones pile up to this bound; then the threads replay them faster
// than one connection brings more, so a short lead leaves them waiting.
constexpr std::size_t MAX_AHEAD_BYTES = std::size_t{32} << 20;
constexpr std::size_t MAX_AHEAD_FILES = 32 * FETCH_BATCH;
// One statement, so one transaction per file. Two clients that read the same
// new file race to the primary key: one inserts, the other finds the row
// and, since it holds the same bytes, leaves it alone (no second write of the
// row for the server to clean up later).
constexpr const char* SQL_PUT =
    "INSERT INTO lumerith_entries AS e (path, size, mtime_ns, format, reader_version, body)"
    " VALUES ($1, $2, $3, $4, $5, $6)"
    " ON CONFLICT (path) DO UPDATE SET size = EXCLUDED.size, mtime_ns = EXCLUDED.mtime_ns,"
    " format = EXCLUDED.format, reader_version = EXCLUDED.reader_version, body = EXCLUDED.body, written = now()"
    " WHERE (e.size, e.mtime_ns, e.format, e.reader_version, e.body)"
    " IS DISTINCT FROM (EXCLUDED.size, EXCLUDED.mtime_ns, EXCLUDED.format, EXCLUDED.reader_version, EXCLUDED.body)";
constexpr const char* SQL_PATHS_FROM = "SELECT path FROM lumerith_entries WHERE path >= $1 AND path < $2";
constexpr const char* SQL_PATHS_FROM_OPEN = "SELECT path FROM lumerith_entries WHERE path >= $1";
constexpr const char* SQL_DROP = "DELETE FROM lumerith_entries WHERE path = ANY($1)";
constexpr const char* SQL_CLEAR = "DELETE FROM lumerith_entries";
constexpr const char* SQL_STATS =
    "SELECT count(*), coalesce(sum(octet_length(path) + octet_length(body)), 0) FROM lumerith_entries";

// SQLSTATEs that mean "this role may read but not write" (a reader's role, a
// read replica): finding goes on, keeping stops.
bool is_write_refusal(std::string_view state) {
    return state == "42501" /* insufficient_privilege */ || state == "25006" /* read_only_sql_transaction */;
}

// One query parameter: text (numbers, the format) or binary (paths and
// bodies: any bytes, NUL included, sent as they are).
struct Param {
    std::string value;
    bool binary = false;
};

Param text_param(std::string v) { return {std::move(v), false}; }
Param bytes_param(std::string v) { return {std::move(v), true}; }

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A bytea[] in PostgreSQL's binary array layout: one dimension, no NULLs.
std::string bytea_array(const std::vector<std::string>& items) {
    constexpr std::uint32_t BYTEA_OID = 17;
    std::string out;
    put_be32(out, 1);  // dimensions
    put_be32(out, 0);  // no NULLs
    put_be32(out, BYTEA_OID);
    put_be32(out, static_cast<std::uint32_t>(items.size()));
    put_be32(out, 1);  // lower bound
    for (const std::string& item : items) {
        put_be32(out, static_cast<std::uint32_t>(item.size()));
        out += item;
    }
    return out;
}

// The first key after every key that starts with `prefix`, or nothing when
// there is none (a prefix of 0xff bytes only).
std::optional<std::string> prefix_end(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xff) prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// Whether the file is surely gone, and not only out of this user's sight: a
// desktop that may not list a subfolder misses its files, but those entries
// are the team's and stay.
bool surely_gone(const std::string& path) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(fs_path(path), ec);
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

struct ResultDeleter {
    void operator()(PGresult* r) const noexcept { pq().clear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgStore final : public EncodedUnitStore {
public:
    explicit PgStore(const std::string& url) {
        std::lock_guard lock(mutex_);
        connect(url);
    }
    ~PgStore() override {
        stop_fetching();
        if (conn_) pq().finish(conn_);
    }
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    // The body as the server keeps it: the cache's own bytes of the entry.
    std::optional<std::string> find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept override {
        try {
            if (off_) return std::nullopt;
            std::string body;
            switch (take_ahead(stamp, reader, body)) {
                case Ahead::absent: return std::nullopt;
                case Ahead::found: return body;
                case Ahead::unknown: break;
            }
            std::lock_guard lock(mutex_);
            Result r = query(SQL_FIND, key_params(stamp, reader), true);
            if (!r || !ok(r.get(), "find")) return std::nullopt;
            if (pq().ntuples(r.get()) != 1) return std::nullopt;
            std::string bytes(pq().getvalue(r.get(), 0, 0), static_cast<std::size_t>(pq().getlength(r.get(), 0, 0)));
            // A body that does not check out is a miss: the file is read
            // again and its put replaces the entry.
            if (!entry_checks_out(bytes)) return std::nullopt;
            return bytes;
        } catch (...) {
            return std::nullopt;
        }
    }

    void put(const FileStamp& stamp, const ReaderId& reader, const StoredFile& file) noexcept override {
        try {
            put_encoded(stamp, reader, encode_stored_file(file));
        } catch (...) {
            // Out of memory for a huge entry: the file simply stays unkept.
        }
    }

    void put_encoded(const FileStamp& stamp, const ReaderId& reader, std::string body) noexcept override {
        try {
            std::lock_guard lock(mutex_);
            if (off_ || writes_refused_) return;
            // Past what one statement should carry (the server's limit is 1 GiB):
            // such a file is read each time rather than turn the index off.
            if (body.size() > MAX_BODY) return;
            std::vector<Param> params = key_params(stamp, reader);
            params.push_back(bytes_param(std::move(body)));
            Result r = query(SQL_PUT, params, false);
            if (r) ok(r.get(), "put");
        } catch (...) {
        }
    }

    void drop_missing(const std::string& folder, std::span<const std::string> present) noexcept override {
        try {
            std::lock_guard lock(mutex_);
            if (off_ || writes_refused_ || deletes_refused_ || folder.empty()) return;
            const std::string shared_folder = shared_file_name(folder);
            std::unordered_set<std::string> kept;
            for (const std::string& p : present) kept.insert(shared_file_name(p));

            std::vector<Param> params{bytes_param(shared_folder)};
            const std::optional<std::string> end = prefix_end(shared_folder);
            if (end) params.push_back(bytes_param(*end));
            Result r = query(end ? SQL_PATHS_FROM : SQL_PATHS_FROM_OPEN, params, true);
            if (!r || !ok(r.get(), "drop_missing")) return;
            std::vector<std::string> gone;
            const bool folder_ends_in_separator = is_separator(shared_folder.back());
            for (int i = 0, n = pq().ntuples(r.get()); i < n; ++i) {
                std::string path(pq().getvalue(r.get(), i, 0), static_cast<std::size_t>(pq().getlength(r.get(), i, 0)));
                // "/a/b" is under "/a", "/ab" is not.
                if (path.size() <= shared_folder.size()) continue;
                if (!folder_ends_in_separator && !is_separator(path[shared_folder.size()])) continue;
                if (!kept.contains(path) && surely_gone(path)) gone.push_back(std::move(path));
            }
            if (gone.empty()) return;
            Result d = query(SQL_DROP, {bytes_param(bytea_array(gone))}, false);
            if (d) ok(d.get(), "drop_missing");
        } catch (...) {
        }
    }

    void expect(std::span<const std::string> paths) noexcept override {
        stop_fetching();
        try {
            std::lock_guard lock(ahead_mutex_);
            expected_.clear();
            expected_at_.clear();
            ahead_.clear();
            ahead_bytes_ = 0;
            fetched_until_ = 0;
            wanted_until_ = 0;
            fetch_ended_ = false;
            stop_ = false;
            if (off_) return;
            expected_.reserve(paths.size());
            for (const std::string& p : paths) {
                std::string name = shared_file_name(p);
                expected_at_.emplace(name, expected_.size());
                expected_.push_back(std::move(name));
            }
            // The batches come on a thread of their own, ahead of the
            // questions, so that the server unpacks and sends the next ones
            // while the search threads replay the last, and a thread that
            // has its answer never waits for another's round trip.
            if (!expected_.empty()) fetcher_ = std::thread([this] { fetch_ahead(); });
        } catch (...) {
            // No memory or no thread: each file is asked about alone.
            std::lock_guard lock(ahead_mutex_);
            expected_.clear();
            expected_at_.clear();
        }
    }

    void flush() noexcept override {
        // Every put() is its own transaction, written at once: nothing waits here.
    }

    bool clear() noexcept override {
        try {
            std::lock_guard lock(mutex_);
            if (off_ || writes_refused_ || deletes_refused_) return false;
            Result r = query(SQL_CLEAR, {}, false);
            return r && ok(r.get(), "clear");
        } catch (...) {
            return false;
        }
    }

    StoreStats stats() noexcept override {
        try {
            std::lock_guard lock(mutex_);
            if (off_) return {};
            Result r = query(SQL_STATS, {}, false);
            if (!r || !ok(r.get(), "stats") || pq().ntuples(r.get()) != 1) return {};
            return {std::stoull(pq().getvalue(r.get(), 0, 0)), std::stoull(pq().getvalue(r.get(), 0, 1))};
        } catch (...) {
            return {};
        }
    }

    bool off() const noexcept override { return off_; }
    std::optional<StoreTrouble> off_reason() const override {
        std::lock_guard lock(mutex_);
        return reason_;
    }

private:
    // Under mutex_ from here on.

    // The server's or libpq's own words: their first line says it.
    void turn_off(std::string_view words) { turn_off(StoreTroubleKind::index_failed, first_line(words)); }
    void turn_off(StoreTroubleKind kind, std::string detail = {}) {
        if (off_) return;
        reason_ = StoreTrouble{kind, {}, {}, std::move(detail)};
        off_ = true;
        if (conn_) {
            pq().finish(conn_);
            conn_ = nullptr;
        }
    }

    void connect(const std::string& url) {
        // Defaults first, the URL last: what the URL sets wins.
        const std::array<const char*, 8> keys = {
            "connect_timeout",     "tcp_user_timeout", "keepalives", "keepalives_idle",
            "keepalives_interval", "keepalives_count", "dbname",     nullptr};
        const std::array<const char*, 8> values = {
            CONNECT_TIMEOUT_S, TCP_USER_TIMEOUT_MS, "1", "5", "2", "2", url.c_str(), nullptr};
        // No libpq on this machine: the search goes on without the index,
        // as with a server it cannot reach.
        if (const std::string& why = load_pq().error; !why.empty()) return turn_off(why);
        conn_ = pq().connectdbParams(keys.data(), values.data(), 1);
        if (!conn_) return turn_off(StoreTroubleKind::index_out_of_memory);
        if (pq().status(conn_) != CONNECTION_OK) return turn_off(pq().errorMessage(conn_));
        // libpq would print the server's notices, and a shutdown's FATAL that
        // arrives between queries, on the error stream: the store says what matters in
        // its own one line.
        pq().setNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        // Several statements in one go, all fixed text: the simple protocol.
        if (!pq().sendQuery(conn_, SESSION_SETTINGS) || !wait_for_result()) return turn_off(pq().errorMessage(conn_));
        for (Result r(pq().getResult(conn_)); r; r.reset(pq().getResult(conn_)))
            if (pq().resultStatus(r.get()) != PGRES_COMMAND_OK) return turn_off(pq().resultErrorMessage(r.get()));
        // Bodies this client writes are compressed with lz4, which the server
        // unpacks several times faster than its default when a search reads
        // them back. A server too old for it, or built without it, refuses,
        // and keeps its default: nothing else changes.
        if (!pq().sendQuery(conn_, SQL_LZ4) || !wait_for_result()) return turn_off(pq().errorMessage(conn_));
        for (Result r(pq().getResult(conn_)); r; r.reset(pq().getResult(conn_))) {
        }
        ensure_schema();
    }

    // The tables, made by the first client that finds none. Creators queue on
    // an advisory lock and look again once they hold it, so a crowd of first
    // clients makes them once and none of them fails. A failure on the way
    // closes the connection, which releases the lock.
    void ensure_schema() {
        auto exists = [this]() -> std::optional<bool> {
            Result r = query(SQL_SCHEMA_EXISTS, {}, false);
            if (!r || !ok(r.get(), "open") || pq().ntuples(r.get()) != 1) return std::nullopt;
            return std::string_view(pq().getvalue(r.get(), 0, 0)) == "t";
        };
        std::optional<bool> have = exists();
        if (!have) return;
        if (!*have) {
            if (!command(CREATE_LOCK)) return;
            have = exists();
            if (!have) return;
            if (!*have) {
                if (!command("BEGIN") || !command(SQL_CREATE_ENTRIES) || !command(SQL_CREATE_SCHEMA)) return;
                Result r = query(SQL_SET_VERSION, {text_param(std::to_string(PG_SCHEMA_VERSION))}, false);
                if (!r || !ok(r.get(), "open") || !command("COMMIT")) return;
            }
            if (!command(CREATE_UNLOCK)) return;
        }
        Result r = query(SQL_SCHEMA_VERSION, {}, false);
        if (!r || !ok(r.get(), "open") || pq().ntuples(r.get()) != 1) return;
        const std::string version = pq().getisnull(r.get(), 0, 0) ? std::string("none") : pq().getvalue(r.get(), 0, 0);
        if (version == std::to_string(PG_SCHEMA_VERSION)) return;
        const bool newer = version != "none" &&
                           std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                           version.size() < 10 && std::stoi(version) > PG_SCHEMA_VERSION;
        turn_off(newer ? StoreTroubleKind::index_newer_tables : StoreTroubleKind::index_unknown_tables, version);
    }

    bool command(const char* sql) {
        Result r = query(sql, {}, false);
        if (!r) return false;
        if (pq().resultStatus(r.get()) != PGRES_COMMAND_OK && pq().resultStatus(r.get()) != PGRES_TUPLES_OK) {
            if (std::string_view(sql) == SQL_CREATE_ENTRIES && is_write_refusal(state(r.get())))
                turn_off(StoreTroubleKind::index_not_allowed);
            else
                turn_off(pq().resultErrorMessage(r.get()));
            return false;
        }
        return true;
    }

    static std::string_view state(const PGresult* r) {
        const char* s = pq().resultErrorField(r, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }

    // Whether the statement did its work; any other outcome turns the store
    // off, except a role that may only read: it goes on finding.
    bool ok(const PGresult* r, std::string_view what) {
        const ExecStatusType s = pq().resultStatus(r);
        if (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) return true;
        // A role may keep entries but not delete them (the server's owner
        // prunes): keeping goes on. So does it when a drop over a huge folder
        // runs out of time: the entries of gone files only wait longer.
        if ((what == "drop_missing" || what == "clear") &&
            (is_write_refusal(state(r)) || (what == "drop_missing" && state(r) == "57014"))) {
            deletes_refused_ = true;
            return false;
        }
        if (what == "put" && is_write_refusal(state(r))) {
            writes_refused_ = true;
            return false;
        }
        if (state(r) == "57014")
            turn_off(StoreTroubleKind::index_timeout);
        else
            turn_off(pq().resultErrorMessage(r));
        return false;
    }

    std::vector<Param> key_params(const FileStamp& stamp, const ReaderId& reader) const {
        std::vector<Param> params;
        params.push_back(bytes_param(shared_file_name(stamp.path)));
        params.push_back(text_param(std::to_string(static_cast<std::int64_t>(stamp.size))));
        params.push_back(text_param(std::to_string(stamp.mtime_ns)));
        params.push_back(text_param(std::string(reader.format)));
        params.push_back(text_param(std::to_string(static_cast<std::int32_t>(reader.version))));
        return params;
    }

    // What was fetched ahead about one expected file.
    struct Fetched {
        std::size_t at = 0;  // its place among the expected files
        bool found = false;
        std::uint64_t size = 0;
        std::int64_t mtime_ns = 0;
        std::string format;
        std::int32_t version = 0;
        std::optional<std::string> body;  // nothing: too large for a batch
    };
    enum class Ahead { unknown, absent, found };

    // The answer for an expected file from its batch, waiting for the batch
    // when it has not come yet. `unknown` sends the caller to ask about the
    // file alone.
    Ahead take_ahead(const FileStamp& stamp, const ReaderId& reader, std::string& body) {
        const std::string name = shared_file_name(stamp.path);
        Fetched f;
        {
            std::unique_lock lock(ahead_mutex_);
            const auto at = expected_at_.find(name);
            if (at == expected_at_.end()) return Ahead::unknown;  // never expected
            const std::size_t i = at->second;
            if (i >= fetched_until_) {
                // Far past the batches on their way: alone, rather than wait for all before it.
                if (fetch_ended_ || i >= fetched_until_ + MAX_AHEAD_FILES) return Ahead::unknown;
                wanted_until_ = std::max(wanted_until_, i + 1);
                room_cv_.notify_one();  // a fetcher held back by the bound makes room for this file
                batch_cv_.wait(lock, [&] { return fetched_until_ > i || fetch_ended_; });
            }
            const auto it = ahead_.find(i);
            // Asked about before, dropped for room, or the fetch failed: alone.
            if (it == ahead_.end()) return Ahead::unknown;
            f = std::move(it->second);
            ahead_.erase(it);
            if (f.body) ahead_bytes_ -= f.body->size();
            if (fetcher_waits_) room_cv_.notify_one();
        }
        if (!f.found) return Ahead::absent;
        if (f.size != stamp.size || f.mtime_ns != stamp.mtime_ns || f.format != reader.format ||
            f.version != static_cast<std::int32_t>(reader.version))
            return Ahead::absent;
        if (!f.body) return Ahead::unknown;
        // A body that does not check out is a miss, as when asked alone.
        if (!entry_checks_out(*f.body)) return Ahead::absent;
        body = std::move(*f.body);
        return Ahead::found;
    }

    // The fetching thread: the expected files' batches in order, as long as
    // the ones in hand stay within the bound, until all have come, the store
    // turns off or a new list replaces this one. expected_ and expected_at_
    // stay as they are while it runs.
    void fetch_ahead() noexcept {
        try {
            for (;;) {
                std::size_t from = 0;
                {
                    std::unique_lock lock(ahead_mutex_);
                    auto full = [&] { return ahead_bytes_ > MAX_AHEAD_BYTES || ahead_.size() >= MAX_AHEAD_FILES; };
                    fetcher_waits_ = true;
                    room_cv_.wait(lock, [&] { return stop_ || !full() || wanted_until_ > fetched_until_; });
                    fetcher_waits_ = false;
                    if (stop_ || fetched_until_ >= expected_.size()) break;
                    // A search thread waits for a file past the batches in
                    // hand while others hold theirs (a thread held up by the
                    // system, files the search skips): the oldest go, and
                    // their files are asked about alone.
                    while (full() && !ahead_.empty()) {
                        const auto oldest = ahead_.begin();
                        if (oldest->second.body) ahead_bytes_ -= oldest->second.body->size();
                        ahead_.erase(oldest);
                    }
                    from = fetched_until_;
                }
                const std::size_t to = std::min(expected_.size(), from + FETCH_BATCH);
                std::optional<std::map<std::size_t, Fetched>> got = fetch_batch(from, to);
                if (!got) break;
                std::size_t bytes = 0;
                for (const auto& [at, f] : *got)
                    if (f.body) bytes += f.body->size();
                {
                    std::lock_guard lock(ahead_mutex_);
                    ahead_.merge(*got);
                    ahead_bytes_ += bytes;
                    fetched_until_ = to;
                }
                batch_cv_.notify_all();
            }
        } catch (...) {
            // No memory for a batch: the files not fetched are asked about alone.
        }
        {
            std::lock_guard lock(ahead_mutex_);
            fetch_ended_ = true;
        }
        batch_cv_.notify_all();
    }

    void stop_fetching() noexcept {
        if (!fetcher_.joinable()) return;
        {
            std::lock_guard lock(ahead_mutex_);
            stop_ = true;
        }
        room_cv_.notify_all();
        fetcher_.join();
    }

    // The answers about the expected files [from, to), one round trip on
    // the store's connection; nothing when it failed (the store is then off,
    // or it was already).
    std::optional<std::map<std::size_t, Fetched>> fetch_batch(std::size_t from, std::size_t to) {
        std::vector<std::string> names(expected_.begin() + static_cast<std::ptrdiff_t>(from),
                                       expected_.begin() + static_cast<std::ptrdiff_t>(to));
        const std::vector<Param> params{bytes_param(bytea_array(names)), text_param(FETCH_BODY_LIMIT)};
        Result r;
        {
            std::lock_guard lock(mutex_);
            r = query(SQL_FIND_MANY, params, true);
            if (!r || !ok(r.get(), "find")) return std::nullopt;
        }
        std::map<std::size_t, Fetched> got;
        for (std::size_t i = from; i < to; ++i) got.emplace(i, Fetched{i});
        for (int row = 0, n = pq().ntuples(r.get()); row < n; ++row) {
            auto value = [&](int col) {
                return std::string_view(pq().getvalue(r.get(), row, col),
                                        static_cast<std::size_t>(pq().getlength(r.get(), row, col)));
            };
            const auto at = expected_at_.find(std::string(value(0)));
            if (at == expected_at_.end()) continue;
            const auto it = got.find(at->second);
            if (it == got.end()) continue;
            Fetched& f = it->second;
            if (pq().getlength(r.get(), row, 1) != 8 || pq().getlength(r.get(), row, 2) != 8 ||
                pq().getlength(r.get(), row, 4) != 4) {
                got.erase(it);  // not the columns we made: asked about alone
                continue;
            }
            f.found = true;
            f.size = static_cast<std::uint64_t>(be_integer(value(1)));
            f.mtime_ns = be_integer(value(2));
            f.format = std::string(value(3));
            f.version = static_cast<std::int32_t>(be_integer(value(4)));
            if (!pq().getisnull(r.get(), row, 5)) f.body = std::string(value(5));
        }
        return got;
    }

    // A signed big-endian integer of a binary result column.
    static std::int64_t be_integer(std::string_view bytes) {
        std::uint64_t v = (static_cast<unsigned char>(bytes[0]) & 0x80) ? ~std::uint64_t{0} : 0;
        for (const char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
        return static_cast<std::int64_t>(v);
    }

    // Sends one statement with its parameters and waits for the answer, at
    // most CLIENT_DEADLINE. Nothing when the connection failed (the store is
    // then off); otherwise the result, good or bad, for ok() to judge.
    Result query(const char* sql, const std::vector<Param>& params, bool binary_result) {
        if (off_ || !conn_) return nullptr;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& p : params) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        if (!pq().sendQueryParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                                  formats.data(), binary_result ? 1 : 0) ||
            !wait_for_result()) {
            turn_off(pq().errorMessage(conn_));
            return nullptr;
        }
        Result result(pq().getResult(conn_));
        // Drain the rest, so the connection is ready for the next statement.
        while (PGresult* more = pq().getResult(conn_)) pq().clear(more);
        if (pq().status(conn_) != CONNECTION_OK) {
            turn_off(result ? pq().resultErrorMessage(result.get()) : pq().errorMessage(conn_));
            return nullptr;
        }
        if (!result) {
            turn_off(StoreTroubleKind::index_no_answer);
            return nullptr;
        }
        return result;
    }

    // Sends what is queued and reads until a whole result is in, or the
    // deadline passes (a server that vanished without closing the line).
    bool wait_for_result() {
        const auto deadline = Clock::now() + CLIENT_DEADLINE;
        auto wait = [&](bool for_write) -> bool {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
#ifdef _WIN32
            WSAPOLLFD fd{static_cast<SOCKET>(pq().socket(conn_)),
                         static_cast<SHORT>(POLLRDNORM | (for_write ? POLLWRNORM : 0)), 0};
            return WSAPoll(&fd, 1, static_cast<INT>(left)) > 0;
#else
            pollfd fd{pq().socket(conn_), static_cast<short>(POLLIN | (for_write ? POLLOUT : 0)), 0};
            return ::poll(&fd, 1, static_cast<int>(left)) > 0;
#endif
        };
        for (;;) {
            const int r = pq().flush(conn_);
            if (r == 0) break;
            if (r < 0 || !wait(true)) return timed_out();
            if (!pq().consumeInput(conn_)) return false;
        }
        while (pq().isBusy(conn_)) {
            if (!wait(false)) return timed_out();
            if (!pq().consumeInput(conn_)) return false;
        }
        return true;
    }

    bool timed_out() {
        turn_off(StoreTroubleKind::index_timeout);
        return false;
    }

    mutable std::mutex mutex_;
    PGconn* conn_ = nullptr;
    std::atomic<bool> off_{false};
    bool writes_refused_ = false;
    bool deletes_refused_ = false;
    std::optional<StoreTrouble> reason_;
    // Under ahead_mutex_: the expected files (shared names, in order), the
    // answers fetched ahead of them up to fetched_until_ and not yet taken,
    // by their place. The connection stays under mutex_: the fetcher holds
    // it for one round trip at a time, between the search threads' own.
    std::mutex ahead_mutex_;
    std::condition_variable batch_cv_;  // a batch came, or the fetching ended
    std::condition_variable room_cv_;   // room ahead, a search thread waits, or stop
    std::vector<std::string> expected_;
    std::unordered_map<std::string, std::size_t> expected_at_;
    std::size_t fetched_until_ = 0;
    std::map<std::size_t, Fetched> ahead_;
    std::size_t ahead_bytes_ = 0;
    std::size_t wanted_until_ = 0;  // past the last file a search thread waits for
    bool fetcher_waits_ = false;
    bool fetch_ended_ = false;
    bool stop_ = false;
    std::thread fetcher_;
};

}  // namespace

std::unique_ptr<UnitStore> open_pg_store(const std::string& url) { return std::make_unique<PgStore>(url); }

}  // namespace lumerith
