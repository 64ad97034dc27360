/*
 * Turns a log call into one LogEntry and passes it to the attached sinks, which either keep
 * entries in memory for counting or print them to a C stream. A process-wide registry holds the
 * sink list under its own mutex; log::write copies that list, releases the lock and then calls the
 * sinks. Both sink classes guard their own state with a separate mutex, so threads can log at the
 * same time.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <typeinfo>

#include "engine/core/object.h"
#include "engine/core/text.h"

namespace engine {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    // Reached for a value outside the four enumerators, such as one made by a cast.
    return "?";
}

void MemoryLogSink::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> MemoryLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

// With exact false, an empty text matches each entry of the level, because find("") succeeds at
// position 0.
int MemoryLogSink::count(LogLevel level, std::string_view text, bool exact) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_)
        if (e.level == level && (exact ? e.message == text : e.message.find(text) != std::string::npos)) ++n;
    return n;
}

int MemoryLogSink::count(std::string_view text, bool exact) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_)
        if (exact ? e.message == text : e.message.find(text) != std::string::npos) ++n;
    return n;
}

void MemoryLogSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

StreamLogSink::StreamLogSink(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}

std::shared_ptr<StreamLogSink> StreamLogSink::openFile(const std::string& path) {
    // Append mode keeps what earlier runs wrote.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return nullptr;
    return std::make_shared<StreamLogSink>(f, true);
}

StreamLogSink::~StreamLogSink() {
    if (owned_ && stream_) std::fclose(stream_);
}

void StreamLogSink::write(const LogEntry& e) {
    std::lock_guard lock(mutex_);
    if (e.context.empty())
        std::fprintf(stream_, "[%s] %s\n", logLevelName(e.level), e.message.c_str());
    else
        std::fprintf(stream_, "[%s] %s (%s)\n", logLevelName(e.level), e.message.c_str(), e.context.c_str());
    // Flushed per entry, so the last lines are not lost in the stdio buffer if the process
    // crashes.
    std::fflush(stream_);
}

namespace log {
namespace {
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::shared_ptr<LogSink> stderrSink = std::make_shared<StreamLogSink>(stderr);
    bool stderrEnabled = true;
};
Registry& registry() {
    // Built on first use, so logging also works from static initialisers in other source files.
    static Registry r;
    return r;
}
}  // namespace

void addSink(std::shared_ptr<LogSink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(std::move(sink));
}

void removeSink(const std::shared_ptr<LogSink>& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Drops every occurrence; a sink that was added twice receives each entry twice until then.
    std::erase(r.sinks, sink);
}

void setStderrEnabled(bool enabled) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.stderrEnabled = enabled;
}

void write(LogLevel level, std::string_view message, const Object* context) {
    LogEntry entry{level, std::string(message), context ? context->name() : std::string()};
    auto& r = registry();
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        // The snapshot lets a sink call addSink or removeSink from its write without deadlocking.
        // Its shared_ptrs keep a sink alive if another thread removes it meanwhile, so that sink
        // may still get this entry.
        std::lock_guard lock(r.mutex);
        sinks = r.sinks;
        if (r.stderrEnabled) sinks.push_back(r.stderrSink);
    }
    for (auto& s : sinks) s->write(entry);
}

std::string describe(const std::exception& e) {
    // typeid of a polymorphic reference yields the thrown type, not std::exception.
    return typeName(typeid(e)) + ": " + e.what();
}

void exception(const std::exception& e, const Object* context) {
    write(LogLevel::Exception, describe(e), context);
}

}  // namespace log
}  // namespace engine
