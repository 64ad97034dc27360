/*
 * Builds stamped log lines and hands them to the engine's log. The leveled calls and both
 * MyLogException overloads end in the three-argument MyLog, which formats the line with Now and
 * FormatLine and then picks the engine call from the type tag. The static sinks start out as thin
 * wrappers over the same engine log. SaveDebugInfo is separate: it writes LogStr to a text file,
 * and keeps the chosen path and the "already started" flag in statics between calls.
 */
#include "app/MyLogger.h"

#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace {
void info(const std::string& m, const engine::Object* c) {
    engine::log::info(m, c);
}
void warning(const std::string& m, const engine::Object* c) {
    engine::log::warning(m, c);
}
void error(const std::string& m, const engine::Object* c) {
    engine::log::error(m, c);
}
void exceptionLog(const std::exception& e, const engine::Object* c) {
    engine::log::exception(e, c);
}
}  // namespace

MyLogger::LogContextDelegate MyLogger::LogContext = info;
MyLogger::LogContextDelegate MyLogger::LogErrorContext = error;
MyLogger::LogContextDelegate MyLogger::LogWarningContext = warning;
MyLogger::LogExceptionContextDelegate MyLogger::LogExceptionContext = exceptionLog;
// The sinks without a context call the wrapper directly, not LogContext, so replacing LogContext
// leaves Log as it was; the two have to be replaced separately.
MyLogger::LogDelegate MyLogger::Log = [](const std::string& m) { info(m, nullptr); };
MyLogger::LogDelegate MyLogger::LogError = [](const std::string& m) { error(m, nullptr); };
MyLogger::LogDelegate MyLogger::LogWarning = [](const std::string& m) { warning(m, nullptr); };
MyLogger::LogExceptionDelegate MyLogger::LogException = [](const std::exception& e) {
    exceptionLog(e, nullptr);
};

// The asset folder is read-only where the game is installed; SaveDebugInfo falls back to the data folder.
std::string MyLogger::path;
std::string MyLogger::LogStr;
int MyLogger::StrNum = 0;
bool MyLogger::hasClear = false;

std::string MyLogger::Now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, so calls from several threads don't share a
    // static buffer as they would with localtime.
    localtime_r(&t, &tm);
    // Hours 0 and 12 both leave remainder 0 and must show as 12: 0 gives 12 AM, 12 gives 12 PM, 18
    // gives 6 PM.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                  hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::string MyLogger::FormatLine(const std::string& time, const std::string& type, const std::string& value,
                                 const engine::Object* obj) {
    // A destroyed object counts as none, so its name is not read. For a live object named Ball,
    // type W and value low, the line ends in "[W]:low[@Ball]".
    if (obj && !obj->isDestroyed()) return "[" + time + "][" + type + "]:" + value + "[@" + obj->name() + "]";
    return "[" + time + "][" + type + "]:" + value;
}

void MyLogger::MyLog(const char* type, const std::string& value, const engine::Object* obj) {
    // The null test comes before the string is made, because building a std::string from a null
    // pointer is undefined.
    std::string line = FormatLine(Now(), type ? type : "", value, obj);
    if (!type) return;
    const std::string t = type;
    // The leveled operations write to the engine's log directly, not through the replaceable sinks.
    std::string coloured;
    if (t == "E") {
        engine::log::error(line);
        coloured = "<color=#ff0000ff>" + line + "</color>";
    } else if (t == "W") {
        engine::log::warning(line);
        coloured = "<color=#ffa500ff>" + line + "</color>";
    } else if (t == "Exception") {
        engine::log::info(line);
        coloured = "<color=#ff00ffff>" + line + "</color>";
    }
    (void)coloured;  // the coloured form is built for a debug console that nothing shows yet
}

void MyLogger::MyLogException(const std::exception& exception, const engine::Object* context) {
    MyLog("Exception", engine::log::describe(exception), context);
}

void MyLogger::MyLogException(const std::exception_ptr& exception, const engine::Object* context) {
    // Rethrowing a null exception_ptr is undefined, so it is refused first. The rethrow below is
    // the way to reach the stored exception's type.
    if (!exception) throw std::invalid_argument("exception");
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        MyLogException(e, context);
    } catch (...) {
        MyLog("Exception", "unknown exception", context);
    }
}

void MyLogger::SaveDebugInfo() {
    namespace fs = std::filesystem;
    // The location is chosen once and then reused by later saves.
    if (path.empty()) {
        path = engine::Application::dataPath() + "/DebugInfo.text";
        std::error_code ec;
        fs::path dir = fs::path(path).parent_path();
        // The folder is tested, not the file, since the file may not exist yet.
        if (access(dir.c_str(), W_OK) != 0)
            path = engine::Application::persistentDataPath() + "/DebugInfo.text";
    }
    // The first save of a process starts the file afresh (with a UTF-8 byte order mark); later ones append.
    std::ofstream out(path, hasClear ? std::ios::app | std::ios::binary : std::ios::trunc | std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    if (!hasClear) out << "\xEF\xBB\xBF";
    // Set only after the file has opened: a failed first save throws above, and the next one still
    // starts the file afresh.
    hasClear = true;
    out << LogStr << "\n";
}
