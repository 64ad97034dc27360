/*
 * Runs a program as a child whose output goes to files in a temporary folder, and tells how it
 * ended. The constructor spawns it; running(), wait() and waitFor() collect its end through
 * finish(), which clears pid_ and keeps the exit code for later calls. out() and err() read the
 * files afresh, so they also work while the program runs, but the destructor removes the folder.
 * runGame() takes one game through these steps and copies the output out in time.
 */
#include "tests/e2e/run_game.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// has returned.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
    : dir_(testing_support::makeTempDir()), options_(std::move(options)) {
    std::vector<std::string> envs;
    auto overridden = [&](const std::string& entry) {
        // The key keeps its '=': PATH=/bin gives "PATH=", which does not match an entry such as
        // PATHS=x.
        std::string key = entry.substr(0, entry.find('=') + 1);
        for (const auto& e : options_.env)
            if (e.compare(0, key.size(), key) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) envs.emplace_back(*e);
    envs.insert(envs.end(), options_.env.begin(), options_.env.end());
    std::vector<char*> cargv = pointers(argv), cenv = pointers(envs);

    const std::string outPath = dir_ + "/out.txt", errPath = dir_ + "/err.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the order added: descriptor 1 must be open before 2 can become a copy of
    // it. The copy shares the write position, so the two streams do not overwrite each other.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options_.errorToOutput)
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options_.passFd >= 0) posix_spawn_file_actions_adddup2(&fa, options_.passFd, 3);
    int rc = posix_spawnp(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

ChildProcess::~ChildProcess() {
    // The wait has no limit, so stopSignal must be one the program ends on.
    if (pid_ > 0) {
        ::kill(pid_, options_.stopSignal);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ChildProcess::signal(int s) {
    // pid_ is -1 once the program has ended, and kill() with -1 would signal every process this
    // user may signal.
    if (pid_ > 0) ::kill(pid_, s);
}

int ChildProcess::finish(int status) {
    pid_ = -1;
    // An exit with 3 gives 3; an end by SIGKILL, which is 9, gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    finish(status);
    return false;
}

int ChildProcess::wait() {
    if (pid_ <= 0) return exitCode_;
    int status = 0;
    waitpid(pid_, &status, 0);
    return finish(status);
}

int ChildProcess::waitFor(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            wait();
            // wait() stores the kill as 137; kTimedOut replaces it, also for later calls.
            return exitCode_ = kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

bool ChildProcess::waitForError(const std::string& text, int times, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (occurrences(err(), text) >= static_cast<size_t>(times)) return true;
        // Reads once more, since the text may have been written between the read above and the
        // program's end.
        if (!running()) return occurrences(err(), text) >= static_cast<size_t>(times);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string ChildProcess::out() const {
    return slurp(dir_ + "/out.txt");
}

std::string ChildProcess::err() const {
    return options_.errorToOutput ? out() : slurp(dir_ + "/err.txt");
}

GameRun runGame(const std::vector<std::string>& args, const std::vector<std::string>& env,
                double timeoutSeconds) {
    std::vector<std::string> argv{SWITCHBACK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess game(argv, {.env = env});
    GameRun r;
    r.exitCode = timeoutSeconds > 0 ? game.waitFor(timeoutSeconds) : game.wait();
    r.out = game.out();
    r.err = game.err();
    return r;
}
