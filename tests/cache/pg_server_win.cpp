// The Windows side of the tests' private server: the Linux side makes and
// runs the cluster (tests/windows/pg_wine_test.sh), and this asks it. A
// request is a file put whole (written under another name, then renamed)
// into <broker>\req; its answer appears as a file of the same name in
// <broker>\ans: "ok ..." or "error <why>".
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "cache/pg_server.h"

namespace lumerith::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* BROKER_ENV = "LUMERITH_PG_BROKER";

std::string broker_folder() {
    const char* folder = std::getenv(BROKER_ENV);
    return folder ? folder : "";
}

}  // namespace

std::string PgServer::ask(const std::string& request) const {
    static std::atomic<int> counter{0};
    const fs::path broker = fs::u8path(broker_folder());
    const std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    {
        std::ofstream out(broker / "req" / (name + ".tmp"), std::ios::binary);
        out << request << "\n";
        if (!out) throw std::runtime_error("cannot write a request into " + broker_folder());
    }
    fs::rename(broker / "req" / (name + ".tmp"), broker / "req" / (name + ".req"));
    const fs::path answer = broker / "ans" / name;
    for (auto deadline = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < deadline;) {
        if (fs::exists(answer)) {
            std::ifstream in(answer, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            in.close();
            fs::remove(answer);
            std::string line = text.str();
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            return line;
        }
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("the Linux side did not answer \"" + request + "\" within 90 s");
}

std::string PgServer::start() {
    if (const char* adopt = std::getenv(PG_ADOPT_ENV); adopt && *adopt) {
        std::istringstream in(adopt);
        in >> id_ >> port_;
        adopted_ = true;
        return {};
    }
    if (broker_folder().empty())
        return std::string(BROKER_ENV) + " is unset: the Linux side runs the server (tests/windows/pg_wine_test.sh)";
    try {
        const std::string answer = ask("start");
        std::istringstream in(answer);
        std::string word;
        in >> word;
        if (word != "ok") return "the Linux side could not start a server: " + answer;
        in >> id_ >> port_;
    } catch (const std::exception& e) {
        return e.what();
    }
    // The Linux side answers once the server takes connections: a server
    // that does not answer here refuses this client (its certificate, its
    // login), and libpq says why.
    const std::string conninfo = url();
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (PQping(conninfo.c_str()) == PQPING_OK) return {};
        std::this_thread::sleep_for(50ms);
    }
    PGconn* conn = PQconnectdb(conninfo.c_str());
    const std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    stop();
    return "the server on port " + port_ + " did not answer: " + why;
}

void PgServer::stop() {
    if (id_.empty() || adopted_) return;
    try {
        ask("stop " + id_);
    } catch (const std::exception&) {
        // The Linux side removes what is left when the run ends.
    }
    id_.clear();
}

PgServer::~PgServer() { stop(); }

std::string PgServer::url(const std::string& user) const {
    const std::string root_cert = broker_folder() + "\\ca.crt";
    return "postgresql://" + user + "@127.0.0.1:" + port_ +
           "/postgres?sslmode=verify-full&sslrootcert=" + percent_encoded(root_cert);
}

void PgServer::create_login_role(const std::string& name) const {
    // The password is the run's own (PGPASSWORD): letters and digits only, so
    // that it can stand in the statement as it is.
    const char* password = std::getenv("PGPASSWORD");
    const std::string pw = password ? password : "";
    if (pw.empty()) throw std::runtime_error("PGPASSWORD is unset");
    for (unsigned char c : pw)
        if (!std::isalnum(c)) throw std::runtime_error("PGPASSWORD holds more than letters and digits");
    sql("CREATE ROLE " + name + " LOGIN PASSWORD '" + pw + "'");
}

void PgServer::pause_process(long pid) const {
    const std::string answer = ask("pause " + id_ + " " + std::to_string(pid));
    if (answer != "ok") throw std::runtime_error("cannot stop process " + std::to_string(pid) + ": " + answer);
}

void PgServer::resume_process(long pid) const { ask("resume " + id_ + " " + std::to_string(pid)); }

}  // namespace lumerith::testing
