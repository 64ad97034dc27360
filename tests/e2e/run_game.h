#pragma once
// Starts programs for the whole-run tests: the switchback executable, a virtual X server. One way to start
// one, with its output in files, its environment given, and its end waited for or forced.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program running in the background; its standard output and error go to files in a folder of its own.
// When the object goes, a program still running is ended with its stop signal and waited for.
class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> env = {};  // NAME=value entries; each replaces an inherited one of that name
        bool errorToOutput = false;         // both streams into the output file
        int passFd = -1;                    // when given, becomes the program's descriptor 3
        int stopSignal = 9;                 // SIGKILL; SIGTERM lets a server clean up after itself
    };
    // argv[0] without a slash is looked up on PATH. Throws std::runtime_error when it cannot be started.
    explicit ChildProcess(std::vector<std::string> argv, Options options);
    explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int s);
    bool running();
    // The exit status, or 128 + the signal that ended it.
    int wait();
    // As wait(); a program still running after `seconds` is killed and gives kTimedOut.
    int waitFor(double seconds);
    // Waits until the error output holds `text` `times` times; false when the program ended or the time ran
    // out first.
    bool waitForError(const std::string& text, int times = 1,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::string out() const;
    std::string err() const;

  private:
    int finish(int status);
    std::string dir_;
    Options options_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

struct GameRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error (the engine log)
};

// A run still going after timeoutSeconds (when above 0) is killed and reports kTimedOut as its exit code.
constexpr int kTimedOut = -2;
GameRun runGame(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                double timeoutSeconds = 0);
