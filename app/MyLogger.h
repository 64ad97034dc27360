#pragma once
// The framework's static logger over the engine's log: eight replaceable sinks that forward straight to the
// engine's log, and leveled operations that stamp each line with the local time and a level tag, optionally
// name the object concerned, and route it by level. Information lines are formatted but not written.
#include <exception>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/core/object.h"

class MyLogger {
  public:
    using LogDelegate = std::function<void(const std::string& message)>;
    using LogExceptionDelegate = std::function<void(const std::exception& exception)>;
    using LogContextDelegate = std::function<void(const std::string& message, const engine::Object* context)>;
    using LogExceptionContextDelegate =
        std::function<void(const std::exception& exception, const engine::Object* context)>;

    static LogContextDelegate LogContext;
    static LogContextDelegate LogErrorContext;
    static LogContextDelegate LogWarningContext;
    static LogExceptionContextDelegate LogExceptionContext;
    static LogDelegate Log;
    static LogDelegate LogError;
    static LogDelegate LogWarning;
    static LogExceptionDelegate LogException;

    // The message is anything with a text form (a string, a number, an object that streams). A null C
    // string or a null exception pointer is the caller's error: the call throws and logs nothing.
    template <class M>
    static void MyLog(const M& message, const engine::Object* context = nullptr) {
        MyLog("I", text(message), context);
    }
    template <class M>
    static void MyLogWarning(const M& message, const engine::Object* context = nullptr) {
        MyLog("W", text(message), context);
    }
    template <class M>
    static void MyLogError(const M& message, const engine::Object* context = nullptr) {
        MyLog("E", text(message), context);
    }
    static void MyLogException(const std::exception& exception, const engine::Object* context = nullptr);
    static void MyLogException(const std::exception_ptr& exception, const engine::Object* context = nullptr);

    // type may be absent (nullptr): then nothing is written.
    static void MyLog(const char* type, const std::string& value, const engine::Object* obj);

    // The line as MyLog writes it (exposed for tests): "[time][type]:value" or with "[@name]".
    static std::string FormatLine(const std::string& time, const std::string& type, const std::string& value,
                                  const engine::Object* obj);
    // The local time in the default text form used by the lines, e.g. "12/23/2026 6:04:48 AM".
    static std::string Now();

  private:
    template <class M>
    static std::string text(const M& message) {
        if constexpr (std::is_convertible_v<const M&, const char*>) {
            const char* s = message;
            if (!s) throw std::invalid_argument("message");
            return s;
        } else if constexpr (std::is_convertible_v<const M&, std::string>) {
            return std::string(message);
        } else {
            std::ostringstream out;
            out << message;
            return out.str();
        }
    }
    static void SaveDebugInfo();

    static std::string path;
    static std::string LogStr;
    static int StrNum;
    static bool hasClear;
};
