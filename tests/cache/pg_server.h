// A private PostgreSQL server for one test: a cluster made by initdb in a
// temporary folder owned by an unprivileged user (the server refuses to run
// as root), listening only on a Unix socket in that folder, stopped and
// removed when the object goes, and killed by the system should the test
// process die first.
//
// On Windows (under Wine) the cluster is made the same way by the Linux side
// (tests/windows/pg_wine_test.sh), which the tests ask through the folder
// named by LUMERITH_PG_BROKER; libpq on Windows speaks TCP only, so that
// server listens on 127.0.0.1, takes only TLS (sslmode=verify-full against
// the test authority's certificate in that folder) and a password login
// (PGPASSWORD).
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <vector>

#include <libpq-fe.h>

#include "support/temp_dir.h"

namespace lumerith::testing {

// A value for a connection address: letters, digits and -_. as they are, the
// rest as %XX.
std::string percent_encoded(const std::string& s);

class PgServer {
public:
    PgServer() = default;
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Empty when the server is up; otherwise why it is not.
    std::string start();
    // A fast shutdown: sessions are ended, the server exits. Idempotent.
    void stop();

    // postgresql:///postgres?host=<socket folder>&user=lumerith
    std::string url(const std::string& user = "lumerith") const;
    // Runs fixed SQL as the cluster's owner; the first row's first value (or
    // the empty text), or throws with the server's message.
    std::string sql(const std::string& statement, const std::vector<std::string>& params = {}) const;
    // Makes a role that may log in the way this server's clients do.
    void create_login_role(const std::string& name) const;
    // Stops or lets go on one of the server's processes (a hung server).
    void pause_process(long pid) const;
    void resume_process(long pid) const;

#ifdef _WIN32
    // What PG_ADOPT_ENV holds for a child process on this server.
    std::string adopt_text() const { return id_ + " " + port_; }
#endif

private:
#ifdef _WIN32
    std::string ask(const std::string& request) const;
    std::string id_, port_;
    bool adopted_ = false;  // a child process's view of its parent's server
#else
    TempDir dir_;
    pid_t pid_ = -1;
#endif
};

#ifdef _WIN32
// For a test's child process started by the test (it runs the same test
// again): the server it is to use, as "ID PORT".
inline constexpr const char* PG_ADOPT_ENV = "LUMERITH_PG_ADOPT";
#endif

// Starts `server`, or skips the test (fails it when LUMERITH_REQUIRE_PG is set,
// as CI does).
#define LUMERITH_START_PG(server)                                                                    \
    do {                                                                                             \
        const std::string why_not = (server).start();                                                \
        if (!why_not.empty()) {                                                                      \
            if (std::getenv("LUMERITH_REQUIRE_PG")) FAIL() << "PostgreSQL is required: " << why_not; \
            GTEST_SKIP() << "no PostgreSQL server for this test: " << why_not;                       \
        }                                                                                            \
    } while (0)

}  // namespace lumerith::testing
