#pragma once
// The engine log: information, warning, error and exception levels, written to every sink that is
// attached (standard error and the log file by default; tests attach a memory sink and read it).
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogLevel { Info, Warning, Error, Exception };
const char* logLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string message;
    std::string context;  // name of the engine object the line is about, or empty
};

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// Keeps every line in memory; thread-safe.
class MemoryLogSink : public LogSink {
  public:
    void write(const LogEntry& entry) override;
    std::vector<LogEntry> entries() const;
    // Lines at the given level whose message equals text, or contains it when exact is false.
    int count(LogLevel level, std::string_view text, bool exact = true) const;
    int count(std::string_view text, bool exact = true) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Writes "[level] message" lines to a stream owned elsewhere (stderr) or to a file it opens.
class StreamLogSink : public LogSink {
  public:
    explicit StreamLogSink(std::FILE* stream, bool owned = false);
    static std::shared_ptr<StreamLogSink> openFile(const std::string& path);  // nullptr on failure
    ~StreamLogSink() override;
    void write(const LogEntry& entry) override;

  private:
    std::mutex mutex_;
    std::FILE* stream_;
    bool owned_;
};

namespace log {
void addSink(std::shared_ptr<LogSink> sink);
void removeSink(const std::shared_ptr<LogSink>& sink);
// Standard error is a sink from the start; a quiet run (tests, benchmarks) may drop it.
void setStderrEnabled(bool enabled);

void write(LogLevel level, std::string_view message, const Object* context = nullptr);
inline void info(std::string_view m, const Object* c = nullptr) {
    write(LogLevel::Info, m, c);
}
inline void warning(std::string_view m, const Object* c = nullptr) {
    write(LogLevel::Warning, m, c);
}
inline void error(std::string_view m, const Object* c = nullptr) {
    write(LogLevel::Error, m, c);
}
void exception(const std::exception& e, const Object* context = nullptr);
// The full text form of an exception: its type and its message.
std::string describe(const std::exception& e);

// Runs fn; what it throws is logged at exception level against context and goes no further (the frame,
// the walk or the delivery goes on).
template <class Fn>
void guarded(const Object* context, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        exception(e, context);
    } catch (...) {
        write(LogLevel::Exception, "unknown exception", context);
    }
}
}  // namespace log

}  // namespace engine
