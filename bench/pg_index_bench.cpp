// The shared index under load: N client processes each keep F generated
// documents and then find them all, against the server at the URL given.
// Prints each phase's rate and what the server holds per document.
//   pg_index_bench URL [CLIENTS=16] [FILES=500] [PAGES=10] [PAGE_CHARS=1500]
// scripts/pg-private.sh start FOLDER gives a URL of a private server.
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cache/pg_store.h"

namespace {

using namespace lumerith;
using Clock = std::chrono::steady_clock;

// Office prose: words of a business vocabulary in random order, so that the
// server's compression sees text like a real document's, not a repeated line.
StoredFile document(int client, int index, int pages, int page_chars) {
    static const char* words[] = {"見積書",  "請求書", "納品", "株式会社", "担当者",       "合計",   "金額",
                                  "消費税",  "社外秘", "会議", "議事録",   "予算",         "2026年", "第3四半期",
                                  "売上",    "契約",   "更新", "確認",     "お願いします", "、",     "。",
                                  "Project", "Lumen",  "No.",  "12,000",   "円",           "\n"};
    // Seeded from the client and the index alone, so a run with the same library repeats its text
    // and documents differ: client 2, index 5 seeds 200011. Seeds of neighbouring clients stay
    // apart while the index is below 100003.
    std::mt19937 rng(static_cast<unsigned>(client * 100003 + index));
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    StoredFile f;
    for (int p = 1; p <= pages; ++p) {
        // The loop below counts bytes, at three per character as for Japanese in UTF-8: 1500
        // characters ask for 4500 bytes, and the last word may run a little over.
        StoredUnit u;
        u.label = std::to_string(p);
        while (static_cast<int>(u.text.size()) < page_chars * 3) u.text += words[pick(rng)];
        f.units.push_back(std::move(u));
    }
    return f;
}

// Depends on nothing but its arguments, so the find phase rebuilds exactly the stamp that the put
// phase used. The client number in the path keeps the clients' documents apart.
FileStamp stamp(int client, int index) {
    FileStamp s;
    s.path = "/srv/共有/部署" + std::to_string(client) + "/文書" + std::to_string(index) + ".pdf";
    s.size = 100000 + static_cast<std::uint64_t>(index);
    s.mtime_ns = 1'700'000'000'000'000'000 + index;
    return s;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [CLIENTS] [FILES] [PAGES] [PAGE_CHARS]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int clients = argc > 2 ? std::stoi(argv[2]) : 16;
    const int files = argc > 3 ? std::stoi(argv[3]) : 500;
    const int pages = argc > 4 ? std::stoi(argv[4]) : 10;
    const int page_chars = argc > 5 ? std::stoi(argv[5]) : 1500;
    const ReaderId reader{"pdf", 1};

    // Done before the first fork, so that entries of an earlier run count neither as finds nor in
    // the sizes at the end. Every client opens its own store after the fork, as processes must not
    // share a libpq connection.
    open_pg_store(url)->clear();
    // Each client writes one line: put seconds, find seconds, misses.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 1;
    const auto started = Clock::now();
    std::vector<pid_t> pids;
    for (int c = 0; c < clients; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            auto store = open_pg_store(url);
            std::vector<StoredFile> docs;
            // Built before the clock starts, so that generating text does not count as put time.
            // With the defaults each client holds about 22.5 MB of text.
            for (int i = 0; i < files; ++i) docs.push_back(document(c, i, pages, page_chars));
            const auto t_put = Clock::now();
            for (int i = 0; i < files; ++i) store->put(stamp(c, i), reader, docs[static_cast<std::size_t>(i)]);
            const double put_s = seconds_since(t_put);
            // Clients do not wait for each other here: one may already be finding while others
            // still put.
            const auto t_find = Clock::now();
            int misses = 0;
            for (int i = 0; i < files; ++i)
                if (!store->find(stamp(c, i), reader)) ++misses;
            const double find_s = seconds_since(t_find);
            char line[128];
            const int n =
                std::snprintf(line, sizeof line, "%f %f %d %d\n", put_s, find_s, misses, store->off() ? 1 : 0);
            // A line this short goes into the pipe in one piece, so lines of different clients
            // never mix. _exit leaves without flushing stdio buffers inherited from the parent.
            if (::write(pipe_fds[1], line, static_cast<std::size_t>(n)) != n) ::_exit(1);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    ::close(pipe_fds[1]);
    std::string all;
    char buf[4096];
    // Ends once every client has closed its end, which is why the parent closed its own first.
    // Reading comes before waiting so that no client can block on a full pipe.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    const double wall = seconds_since(started);

    double put_max = 0, find_max = 0, put_sum = 0, find_sum = 0;
    int misses = 0, off = 0;
    std::size_t pos = 0;
    while (pos < all.size()) {
        double p = 0, f = 0;
        int m = 0, o = 0;
        if (std::sscanf(all.c_str() + pos, "%lf %lf %d %d", &p, &f, &m, &o) != 4) break;
        put_max = std::max(put_max, p);
        find_max = std::max(find_max, f);
        put_sum += p;
        find_sum += f;
        misses += m;
        off += o;
        pos = all.find('\n', pos) + 1;
    }
    // Rates divide all documents by the slowest client's time: 8000 documents and 4 s give 2000
    // per second. The mean divides the summed client times instead, so it is the wait one client
    // sees per document: 56 s in sum give 7 ms.
    const double docs = static_cast<double>(clients) * files;
    std::printf("clients %d, documents %d each, %d pages of %d characters\n", clients, files, pages, page_chars);
    std::printf("failed clients %d, clients off %d, misses %d, wall %.1f s\n", failed, off, misses, wall);
    std::printf("put:  %.0f documents/s over all clients (slowest client %.1f s, mean per document %.2f ms)\n",
                docs / put_max, put_max, 1000.0 * put_sum / docs);
    std::printf("find: %.0f documents/s over all clients (slowest client %.1f s, mean per document %.2f ms)\n",
                docs / find_max, find_max, 1000.0 * find_sum / docs);

    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQexec(conn,
                         "SELECT count(*), sum(octet_length(body)), sum(pg_column_size(body)), "
                         "pg_total_relation_size('lumerith_entries'),"
                         " pg_relation_size('lumerith_entries_pkey') FROM lumerith_entries");
    // Without a connection PQexec returns null, which libpq reports as a fatal error and PQclear
    // accepts; the server line is then left out and the exit status stays as it was.
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        const double entries = std::stod(PQgetvalue(r, 0, 0));
        const double body = std::stod(PQgetvalue(r, 0, 1));
        const double stored = std::stod(PQgetvalue(r, 0, 2));
        const double total = std::stod(PQgetvalue(r, 0, 3));
        const double pkey = std::stod(PQgetvalue(r, 0, 4));
        // The size asked for, not measured: 10 pages of 1500 characters count as 45,000 bytes.
        const double text = static_cast<double>(pages) * page_chars * 3;
        std::printf(
            "server: %.0f entries; per document: %.0f bytes of text (UTF-8), %.0f bytes encoded,"
            " %.0f bytes compressed, %.0f bytes on disk (table, TOAST and key index; key index alone %.0f)\n",
            entries, text, body / entries, stored / entries, total / entries, pkey / entries);
    }
    PQclear(r);
    PQfinish(conn);
    // Success needs every client to end cleanly, find all its documents and still have its store
    // on.
    return failed == 0 && misses == 0 && off == 0 ? 0 : 1;
}
