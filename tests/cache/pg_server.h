// A private PostgreSQL server for one test: a cluster made by initdb in a
// temporary folder owned by an unprivileged user (the server refuses to run
// as root), listening only on a Unix socket in that folder, stopped and
// removed when the object goes, and killed by the system should the test
// process die first.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <libpq-fe.h>

#include "support/temp_dir.h"

namespace lumerith::testing {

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

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

// Starts `server`, or skips the test (fails it when LUMERITH_REQUIRE_PG is set,
// as CI does).
#define LUMERITH_START_PG(server)                                                            \
    do {                                                                                      \
        const std::string why_not = (server).start();                                         \
        if (!why_not.empty()) {                                                               \
            if (std::getenv("LUMERITH_REQUIRE_PG")) FAIL() << "PostgreSQL is required: " << why_not; \
            GTEST_SKIP() << "no PostgreSQL server for this test: " << why_not;                \
        }                                                                                     \
    } while (0)

}  // namespace lumerith::testing
