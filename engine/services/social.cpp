/*
 * Keeps a local player, a simulated sign-in and the best score of each board in a preferences
 * store, and paints a full-screen leaderboard. Requests do their work at once but queue their
 * completions, which the host-events step of a later frame runs; the pre-render step draws the
 * view while it is showing. Both steps and the static calls share one state object, used without
 * locks. A score is accepted only once the completion of a successful authenticate() has run.
 */
#include "engine/services/social.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/overlay.h"

#include "screen_painter.h"

namespace engine::social {

namespace {

// The service's state lives on the main thread, like every call of it.
struct State {
    SocialSettings settings;
    // Empty until localUser() first builds it.
    std::optional<LocalUser> user;
    std::unique_ptr<PreferencesStore> store;
    std::vector<std::function<void()>> pending;  // completions for the next frame
    bool viewShowing = false;
};

State& state() {
    static State s;
    return s;
}

constexpr const char* kUserIdKey = "localUserId";
constexpr const char* kBoardsKey = "leaderboards";
constexpr int kViewSortOrder = 1200;

// Opened on first use, and opened again if needed after the destructor has reset it.
PreferencesStore& store() {
    State& s = state();
    if (!s.store)
        s.store = std::make_unique<PreferencesStore>(Application::persistentDataPath() + "/social.db",
                                                     "the leaderboard's scores");
    return *s.store;
}

std::string systemUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return "Player";
}

// Sixteen random hexadecimal digits, 64 bits in all.
std::string newUserId() {
    std::random_device rd;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[digit(rd)];
    return id;
}

// The text must hold no blanks, because readBest() reads it back as a single word. Ten characters
// and the terminator fit the buffer.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// The list is one string with an identifier per line, in the order the boards were first reported.
std::vector<std::string> boards() {
    std::vector<std::string> out;
    std::istringstream in(store().getString(kBoardsKey));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// A record is the score, a blank and the day, as reportScore() writes it. If either part cannot be
// read, an empty string included, the board counts as having no best.
std::optional<ScoreRecord> readBest(const std::string& board) {
    const std::string raw = store().getString("best:" + board);
    ScoreRecord r;
    r.leaderboardId = board;
    std::istringstream in(raw);
    if (!(in >> r.value >> r.date)) return std::nullopt;
    return r;
}

void later(std::function<void()> fn) {
    state().pending.push_back(std::move(fn));
}

}  // namespace

std::string Achievement::text() const {
    std::ostringstream out;
    out << "Achievement(" << id << ", " << percentCompleted << "%" << (completed ? ", completed" : "") << ")";
    return out.str();
}

std::string AchievementDescription::text() const {
    return "AchievementDescription(" + id + ", " + title + ", " + std::to_string(points) + " points)";
}

std::unique_ptr<Social> Social::install(Engine& engine) {
    if (engine.module<Social>()) throw std::logic_error("the social service is installed already");
    return std::unique_ptr<Social>(new Social(engine));
}

Social* Social::current() {
    return Engine::runningModule<Social>();
}

Social::Social(Engine& engine) : engine_(&engine) {
    engine.attachModule(*this);
    systems_.push_back(engine.addSystem(FramePhase::HostEvents, [this](float) { hostEvents(); }));
    systems_.push_back(engine.addSystem(FramePhase::PreRender, [this](float) { draw(); }));
}

// Completions still queued are dropped without being called. The settings and the user stay in the
// shared state, so a later install finds them again.
Social::~Social() {
    for (auto id : systems_) engine_->removeSystem(id);
    State& s = state();
    s.pending.clear();
    s.viewShowing = false;
    s.store.reset();
    engine_->detachModule(*this);
}

void Social::configure(const SocialSettings& settings) {
    State& s = state();
    s.settings = settings;
    // A user already built is updated in place, so references from localUser() see the change. An
    // empty name or identifier in the settings leaves the current one as it is.
    if (s.user) {
        s.user->underage = settings.underage;
        s.user->friends = settings.friends;
        if (!settings.userName.empty()) s.user->userName = settings.userName;
        if (!settings.userId.empty()) s.user->id = settings.userId;
    }
}

SocialSettings Social::settings() {
    return state().settings;
}

const LocalUser& Social::localUser() {
    State& s = state();
    if (!s.user) {
        LocalUser u;
        u.userName = s.settings.userName.empty() ? systemUserName() : s.settings.userName;
        // The identifier comes from the settings, else from the store, else it is newly made and
        // stored so that the next run finds the same one.
        u.id = s.settings.userId.empty() ? store().getString(kUserIdKey) : s.settings.userId;
        if (u.id.empty()) {
            u.id = newUserId();
            if (!store().setString(kUserIdKey, u.id))
                log::warning("social: the user identifier could not be stored; it lasts for this run only");
        }
        u.underage = s.settings.underage;
        u.friends = s.settings.friends;
        s.user = std::move(u);
    }
    return *s.user;
}

void Social::authenticate(std::function<void(bool)> done) {
    // Builds the user now, because the queued completion dereferences it.
    localUser();
    // The outcome is fixed at the time of the call; a configure() before delivery does not alter
    // it. The authenticated flag itself changes only on delivery, so a score reported right after
    // this call can still be refused.
    const bool ok = state().settings.signInSucceeds;
    later([ok, done = std::move(done)] {
        state().user->authenticated = ok;
        if (done) done(ok);
    });
}

void Social::reportScore(long long score, const std::string& leaderboardId, std::function<void(bool)> done) {
    bool ok = localUser().authenticated;
    if (ok) {
        std::vector<std::string> known = boards();
        // The board is listed before its score is written, since bestScores() finds records only
        // through the list. If listing fails, the score is not written either.
        if (std::find(known.begin(), known.end(), leaderboardId) == known.end()) {
            std::string list = store().getString(kBoardsKey);
            ok = store().setString(kBoardsKey, list + leaderboardId + "\n");
        }
        auto best = readBest(leaderboardId);
        // Only a higher score replaces the record. With 900 stored, reporting 850 writes nothing
        // and still succeeds.
        if (ok && (!best || score > best->value))
            ok = store().setString("best:" + leaderboardId, std::to_string(score) + " " + today());
    }
    later([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

std::vector<ScoreRecord> Social::bestScores() {
    std::vector<ScoreRecord> out;
    for (const std::string& b : boards())
        if (auto r = readBest(b)) out.push_back(*r);
    return out;
}

void Social::showLeaderboardUI() {
    state().viewShowing = true;
}

bool Social::leaderboardShowing() {
    return state().viewShowing;
}

void Social::closeLeaderboard() {
    state().viewShowing = false;
}

// Shared by the drawing and the hit test, so the two agree. On a 1920 by 1080 screen the unit is
// 2, giving a 520 by 160 box from x 700 to 1220, with its bottom edge at 129.6.
std::pair<Vector2, Vector2> Social::closeButton() {
    const ScreenSize s = screenSize();
    const float unit = std::min(s.width, s.height) / 540.0f;
    const float w = 260 * unit, h = 80 * unit;
    const float cx = s.width * 0.5f, y0 = s.height * 0.12f;
    return {{cx - w / 2, y0}, {cx + w / 2, y0 + h}};
}

int Social::deliverPending() {
    State& s = state();
    if (s.pending.empty()) return 0;
    std::vector<std::function<void()>> batch;
    // Swapping first lets a completion queue another request: it lands in the emptied list and
    // waits for the next delivery, without disturbing this loop.
    batch.swap(s.pending);
    for (auto& fn : batch) log::guarded(nullptr, fn);
    return static_cast<int>(batch.size());
}

void Social::hostEvents() {
    // What was asked during the last frame is answered at the start of this one.
    deliverPending();
    if (!state().viewShowing) return;
    auto [cmin, cmax] = closeButton();
    // Must be read before consumeFrame() takes the input.
    const bool closePressed = (Input::getMouseButtonDown(0) && inBox(Input::mousePosition(), cmin, cmax)) ||
                              Input::getKeyDown(Key::Escape);
    // The view takes the frame's input: the back key closes it and does nothing else.
    Input::consumeFrame();
    if (closePressed) closeLeaderboard();
}

void Social::draw() {
    if (!state().viewShowing) return;
    const ScreenSize screen = screenSize();
    // A screen without area would give a zero scale, so nothing is drawn.
    if (screen.width <= 0 || screen.height <= 0) return;
    const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
    const float unit = std::min(w, h) / 540.0f;
    const ScreenPainter p(kViewSortOrder);
    p.box({0, 0}, {w, h}, {0.03f, 0.05f, 0.1f, 0.94f});
    p.text("LEADERBOARD", {0, h * 0.78f}, {w, h * 0.86f}, 52 * unit, Color::white());
    p.text(localUser().userName, {0, h * 0.7f}, {w, h * 0.76f}, 32 * unit, {0.7f, 0.8f, 1, 1});
    const std::vector<ScoreRecord> scores = bestScores();
    if (scores.empty()) {
        p.text("No score yet", {0, h * 0.5f}, {w, h * 0.6f}, 36 * unit, {0.8f, 0.8f, 0.8f, 1});
    } else {
        // The records follow the order of boards(), so this is the first listed board with a
        // readable record, not the highest score across boards.
        const ScoreRecord& best = scores.front();
        p.box({w * 0.12f, h * 0.44f}, {w * 0.88f, h * 0.64f}, {0.12f, 0.16f, 0.26f, 1});
        p.text("BEST  " + std::to_string(best.value), {0, h * 0.54f}, {w, h * 0.62f}, 56 * unit,
               {1, 0.85f, 0.3f, 1});
        p.text(best.date, {0, h * 0.46f}, {w, h * 0.52f}, 30 * unit, {0.8f, 0.8f, 0.85f, 1});
    }
    auto [cmin, cmax] = closeButton();
    p.box(cmin, cmax, {0.9f, 0.9f, 0.92f, 1});
    p.text("CLOSE", cmin, cmax, 34 * unit, {0.1f, 0.1f, 0.12f, 1});
}

}  // namespace engine::social
