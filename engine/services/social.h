#pragma once
// The platform's social service: our own stand-in, as no such service exists on the desktop. A local user
// (named after the system user, with a stable identifier kept in the data folder, an under-age flag and a
// friends list) signs in; scores reported to a leaderboard are kept in the service's own store in the data
// folder ("social.db"); the leaderboard view is drawn over the game and closed by its button, Escape or
// the back key. While the view is up it takes every input of the frame.
//
// Completions (sign-in, score reports) are delivered on the main thread, at the start of the next frame.
// The engine context installs it after the input; tests may install one of their own:
//     auto social = engine::social::Social::install(engine);
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine::social {

struct SocialSettings {
    bool signInSucceeds = true;
    bool underage = false;
    std::vector<std::string> friends;
    std::string userName;  // empty: the system user's name
    std::string userId;    // empty: the identifier kept in the data folder
};

struct LocalUser {
    std::string userName;
    std::string id;
    bool underage = false;
    bool authenticated = false;
    std::vector<std::string> friends;
};

struct ScoreRecord {
    std::string leaderboardId;
    long long value = 0;
    std::string date;  // local date of the report, YYYY-MM-DD
};

// What the platform keeps of achievements; the text forms are what a log line shows of them.
struct Achievement {
    std::string id;
    double percentCompleted = 0;
    bool completed = false;
    std::string text() const;
};
struct AchievementDescription {
    std::string id, title;
    int points = 0;
    std::string text() const;
};

class Social {
  public:
    // Throws std::logic_error when the service is installed already.
    static std::unique_ptr<Social> install(Engine& engine);
    static Social* current();
    ~Social();
    Social(const Social&) = delete;
    Social& operator=(const Social&) = delete;

    static void configure(const SocialSettings& settings);
    static SocialSettings settings();

    // The local user; its name and identifier are read on first use.
    static const LocalUser& localUser();
    // Signs the local user in; `done` gets the outcome on the main thread.
    static void authenticate(std::function<void(bool)> done);
    // Keeps the score if it beats the stored best of that leaderboard; `done` gets whether the report was
    // taken (false while signed out, or when the store cannot be written), on the main thread.
    static void reportScore(long long score, const std::string& leaderboardId,
                            std::function<void(bool)> done);
    // The best reported scores, one per leaderboard, in the order the leaderboards first got a score.
    static std::vector<ScoreRecord> bestScores();

    static void showLeaderboardUI();
    static bool leaderboardShowing();
    static void closeLeaderboard();
    // The view's close button in pixels (origin bottom left).
    static std::pair<Vector2, Vector2> closeButton();

    // Completions delivered so far are run; for tests that run without an engine.
    static int deliverPending();

  private:
    explicit Social(Engine& engine);
    void hostEvents();
    void draw();

    Engine* engine_;
    std::vector<Engine::SystemId> systems_;
};

}  // namespace engine::social
