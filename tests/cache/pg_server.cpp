/*
 * Runs a throwaway PostgreSQL cluster on Linux as the user nobody. start() hands the temporary
 * folder to that user, runs initdb to its end, then leaves postgres running as a child and polls
 * it until it takes connections. pid_ holds that child, with -1 for none, which lets stop() run
 * again from the destructor. Both programs write to server.log, whose tail ends up in the text
 * start() returns when either of them fails.
 */
#include "cache/pg_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace lumerith::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string PG_BIN = "/usr/lib/postgresql/15/bin";

struct User {
    uid_t uid;
    gid_t gid;
};

// Starts argv as `user`, its output into `log`; with `tied`, the system kills
// it when this process dies. Everything is prepared before fork(): the child
// only makes system calls.
pid_t spawn_as(const User& user, const std::vector<std::string>& argv, const std::string& log, bool tied) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork so the child can compare it with getppid(): had the parent died before
    // prctl() took effect, no death signal would come, and the child has to exit by itself.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, 0);
    // Groups and gid go first, because once setuid() gives up root they can no longer be changed.
    // _exit() leaves the parent's copied stdio buffers unflushed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(126);
    // After the change of user: it clears the death signal.
    if (tied && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
}

std::string tail_of(const std::string& path) {
    const std::string text = read_file(path);
    // A log of 1000 bytes gives its bytes 400 to 999; the cut may fall inside a line.
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

std::string PgServer::start() {
    for (const char* tool : {"initdb", "postgres"})
        if (!fs::exists(PG_BIN + "/" + tool)) return PG_BIN + "/" + tool + " is not installed (package postgresql-15)";
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) return "no user nobody to run the server as";
    const User user{pw->pw_uid, pw->pw_gid};
    if (::geteuid() != 0 && ::geteuid() != user.uid) return "the tests must run as root to start a server as nobody";
    if (::geteuid() == 0 && ::chown(dir_.str().c_str(), user.uid, user.gid) != 0)
        return "cannot hand the folder to nobody";

    const std::string data = dir_.str() + "/data";
    const std::string log = dir_.str() + "/server.log";
    if (::geteuid() == 0 && ::chown(dir_.create("server.log").c_str(), user.uid, user.gid) != 0)
        return "cannot chown the log";
    // No fsync anywhere: the cluster lives for one test.
    const pid_t init = spawn_as(user,
                                {PG_BIN + "/initdb", "-D", data, "-U", "lumerith", "--auth=trust", "-E", "UTF8",
                                 "--locale=C", "--no-sync", "--no-instructions"},
                                log, true);
    if (init < 0) return "fork failed";
    int status = 0;
    ::waitpid(init, &status, 0);
    // A child that could not change user (126) or run the program (127) ends here too, as does one
    // killed by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "initdb failed: " + tail_of(log);

    // The folder after -k holds the socket, so it must be the one url() names as host.
    pid_ = spawn_as(user,
                    {PG_BIN + "/postgres", "-D", data, "-k", dir_.str(), "-c", "listen_addresses=", "-c", "fsync=off",
                     "-c", "synchronous_commit=off", "-c", "full_page_writes=off", "-c", "max_connections=60", "-c",
                     "shared_buffers=16MB"},
                    log, true);
    if (pid_ < 0) return "fork failed";
    const std::string conninfo = url();
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
        if (PQping(conninfo.c_str()) == PQPING_OK) return {};
        // This call reaps the child, so pid_ must be cleared: a later stop() could otherwise
        // signal an unrelated process that was given the same number.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return "the server stopped at once: " + tail_of(log);
        }
        std::this_thread::sleep_for(50ms);
    }
    stop();
    return "the server did not answer within 30 s: " + tail_of(log);
}

void PgServer::stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGINT);  // fast shutdown
    int status = 0;
    // 200 rounds of 50 ms give the shutdown about 10 s before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

PgServer::~PgServer() { stop(); }

// The name goes into the statement unquoted, so it must be a plain identifier.
void PgServer::create_login_role(const std::string& name) const { sql("CREATE ROLE " + name + " LOGIN"); }

// A stopped process cannot react to a shutdown request, so resume it before stop().
void PgServer::pause_process(long pid) const {
    if (::kill(static_cast<pid_t>(pid), SIGSTOP) != 0)
        throw std::runtime_error("cannot stop process " + std::to_string(pid));
}

void PgServer::resume_process(long pid) const { ::kill(static_cast<pid_t>(pid), SIGCONT); }

std::string PgServer::url(const std::string& user) const {
    return "postgresql:///postgres?host=" + percent_encoded(dir_.str()) + "&user=" + user;
}

}  // namespace lumerith::testing
