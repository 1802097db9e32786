// The test's own SQL as the cluster's owner, and the address parts, the same
// on every system.
#include <cctype>
#include <stdexcept>

#include "cache/pg_server.h"

namespace lumerith::testing {

std::string percent_encoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would be undefined for isalnum() and index outside hex.
    // The byte 0x2F ('/') gives hex[2] and hex[15], so "%2F".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string PgServer::sql(const std::string& statement, const std::vector<std::string>& params) const {
    // Each call has a connection of its own, so session settings do not carry over to the next.
    PGconn* conn = PQconnectdb(url().c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error(why);
    }
    std::vector<const char*> values;
    // Only pointers are kept, so params must outlive the query; a value ends at its first NUL
    // byte.
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(conn, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    std::string out;
    const bool good = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    // Message and value are copied before PQclear() frees them, and the throw waits until both
    // handles are released. An SQL NULL comes back as empty text.
    const std::string why = PQresultErrorMessage(r);
    if (good && PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(conn);
    if (!good) throw std::runtime_error(why);
    return out;
}

}  // namespace lumerith::testing
