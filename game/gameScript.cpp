/*
 * Runs the game scene as a state machine: update handles the back key, then steps the fade or the
 * run, while the panel operations switch the other states. runStart readies the path, places the
 * chosen ball, sets the camera to follow it and enters the game state; gameOver ends the run and
 * stores its results. Score and gem totals are kept in memory and reach Preferences in batches:
 * gems on pause, on quit and after a reward, everything at game over. The gemColours table ties
 * each colour's key, total and label together for loading, storing and the price check.
 */
#include "game/gameScript.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ads/AdsManager.h"
#include "ads/GameCenterManager.h"
#include "app/SoundManager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"
#include "game/cameraScript.h"
#include "util/ToolUtils.h"

using engine::Color;
using engine::Preferences;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

namespace {

// Additions wrap around like the 32-bit integers they are, instead of overflowing.
int32_t wrappingAdd(int32_t a, int32_t b) {
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined:
    // 2147483647 plus 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void setText(const Ref<engine::TextLabel>& label, const std::string& text) {
    label->setText(text);
}

void show(const Ref<SceneObject>& panel, bool visible) {
    panel->setActive(visible);
}

}  // namespace

// --- Labels -------------------------------------------------------------------------------------------

std::string gameScript::formatD5(int32_t value) {
    char buf[24];
    // The sign does not count as a digit, so -42 becomes -00042. The value is widened before it is
    // negated because INT32_MIN has no positive counterpart in 32 bits.
    if (value < 0)
        std::snprintf(buf, sizeof buf, "-%05lld", -static_cast<long long>(value));
    else
        std::snprintf(buf, sizeof buf, "%05d", value);
    return buf;
}

std::string gameScript::formatPlain(int32_t value) {
    return std::to_string(value);
}

// Cuts out the text after the first X, up to the next X or the end, trims it and accepts an
// optional sign followed by decimal digits. "X 50 X2" gives 50, while "X5a" and "50" are refused.
// price is written only on success, so the caller's value survives a failure.
bool gameScript::parsePrice(const std::string& label, int32_t& price) {
    size_t first = label.find('X');
    if (first == std::string::npos) return false;
    size_t next = label.find('X', first + 1);
    // For "X50X", first is 0 and next is 3, so the piece starts at 1 and is 2 characters long.
    std::string piece =
        label.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = piece.size();
    while (b < e && blank(piece[b])) ++b;
    while (e > b && blank(piece[e - 1])) --e;
    piece = piece.substr(b, e - b);
    if (piece.empty()) return false;
    size_t digits = piece[0] == '+' || piece[0] == '-' ? 1 : 0;
    // A sign alone has no digits, and strtoll would quietly turn it into 0.
    if (digits == piece.size()) return false;
    for (size_t i = digits; i < piece.size(); ++i)
        if (piece[i] < '0' || piece[i] > '9') return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good price look out of range.
    errno = 0;
    long long v = std::strtoll(piece.c_str(), nullptr, 10);
    // A number such as 3000000000 fits a long long but not the 32-bit price, hence the second
    // range test.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    price = static_cast<int32_t>(v);
    return true;
}

// --- Life cycle -----------------------------------------------------------------------------------------

void gameScript::awake() {
    dayNightSetup();
    gameState = GameState::fadeblackout;
    show(rulePanel, false);
    show(exitPanel, false);
    show(gameOverPanel, false);
    wireBallButtons();
    // The handler holds a bare this, so onDestroy must remove it, using the same this as the key.
    AdsManager::OnCompleteRewardVideoEvent.add(this,
                                               [this](int32_t reward) { didCompleteRewardedVideo(reward); });
}

void gameScript::start() {
    loadProgress();
    // Gems of a run that has not ended are kept on every way out; the run itself is not counted.
    Ref<gameScript> self(this);
    // The listeners hold a Ref and test it before use. Only the change into pause stores the gems;
    // the call on coming back does nothing.
    pauseListener_ = engine::Application::addPauseListener([self](bool paused) {
        if (self && paused) self->storeGemTotals();
    });
    quitListener_ = engine::Application::addQuitListener([self] {
        if (self) self->storeGemTotals();
    });
    ToolUtils::ShowBanner();
}

void gameScript::onDestroy() {
    engine::Application::removeListener(pauseListener_);
    engine::Application::removeListener(quitListener_);
    AdsManager::OnCompleteRewardVideoEvent.remove(this);
}

void gameScript::update() {
    // Handled before the switch, so in the frame of the key press the state is already exit and no
    // tile is laid.
    if (engine::Input::backDown()) {
        // Only a run is frozen. resumeGame later reads the zero time scale as the sign of a paused
        // run, so nothing else may leave it at 0. A second press finds the state at exit and
        // leaves the time scale as it is.
        if (gameState == GameState::game) engine::Time::setTimeScale(0);
        gameState = GameState::exit;
        exitGame();
    }
    switch (gameState) {
        case GameState::fadeblackout:
            fadeStep();
            break;
        case GameState::game:
        case GameState::reward:
            runningStep();
            break;
        case GameState::menu:
        case GameState::over:
        case GameState::exit:
            break;
    }
}

void gameScript::fadeStep() {
    // Counts frames, not time: 0.01 of alpha per frame.
    col = fader->color();
    // The alpha is read back from the fader each frame, so the scene's colour sets the length:
    // from 1 it takes about a hundred frames.
    col.a = col.a - 0.01f;
    if (col.a <= 0) {
        col.a = 0;
        fader->sceneObject().setActive(false);
        gameState = GameState::menu;
    }
    fader->setColor(col);
}

void gameScript::runningStep() {
    timer += engine::Time::deltaTime();
    if (timer >= timerInterval) {
        // Subtracting the interval keeps the remainder, so the pace does not drift: a timer of
        // 0.32 lays a tile and leaves 0.02. One call lays at most one tile; after a long frame the
        // following calls catch up.
        timer -= timerInterval;
        buildTile();
        ++runTilesLaid_;
    }
    dayNightStep();
}

void gameScript::remapReferences(const engine::ObjectMap& map) {
    // The loops go over pointers because each Ref has to be changed in place; a list of copies
    // would leave the members as they were.
    for (Ref<SceneObject>* r : {&menuPanel, &rulePanel, &exitPanel, &gameOverPanel, &ballPanel})
        r->remap(map);
    for (Ref<engine::TextLabel>* r :
         {&scoreText, &scoreText1, &hiScoreText1, &menuBestScore, &menuGamesPlayed, &redText, &blueText,
          &greenText, &yellowText, &purpleText, &tipText})
        r->remap(map);
    saveNoticeText.remap(map);
    fader.remap(map);
    for (auto& b : btnBall) b.remap(map);
    dayLight.remap(map);
}

// --- Panel operations
// ---------------------------------------------------------------------------------------

void gameScript::playGame() {
    show(menuPanel, false);
    gameState = GameState::game;
    // Without a sound manager to play on, the run starts all the same, only without music.
    if (SoundManager* s = soundManagerToPlay("game music")) s->PlayMusicGame();
}

void gameScript::showRules() {
    show(menuPanel, false);
    show(rulePanel, true);
}

void gameScript::exitRules() {
    show(menuPanel, true);
    show(rulePanel, false);
    gameState = GameState::menu;
}

void gameScript::exitGame() {
    // Only switches the panels; update sets the exit state and stops the time before it calls
    // this.
    show(menuPanel, false);
    show(gameOverPanel, false);
    show(exitPanel, true);
}

void gameScript::resumeGame() {
    show(exitPanel, false);
    // A zero time scale means that the back key interrupted a run. In the other case, such as a
    // question asked from the menu, the player goes to the ball choice, and the state becomes
    // menu.
    if (engine::Time::timeScale() == 0) {
        // A run paused by the back key goes on where it stopped.
        engine::Time::setTimeScale(1);
        gameState = GameState::game;
        return;
    }
    // setupGame gives the start plane this name, so finding it means that a path is there.
    // runStart comes through here too and therefore does not lay a second path after retryGame.
    if (!SceneObject::find("Plane")) setupGame();
    show(ballPanel, true);
    gameState = GameState::menu;
}

void gameScript::retryGame() {
    setupGame();
    show(ballPanel, true);
    show(gameOverPanel, false);
    gameState = GameState::menu;
    if (SoundManager* s = soundManagerToPlay("menu music")) s->PlayMenuMusic();
}

void gameScript::quitGame() {
    engine::Application::quit();
}

void gameScript::setupGame() {
    // The run score and its labels.
    score = 0;
    setText(scoreText, formatD5(score));
    setText(scoreText1, formatD5(score));
    setText(menuBestScore, "BEST SCORE: " + formatPlain(Preferences::getInt("HiScore")));
    setText(menuGamesPlayed, "GAMES PLAYED: " + formatPlain(Preferences::getInt("GamesPlayed")));
    // A new path: the old tiles (with their gems) go, a start plane, the first tile and 20 more come.
    for (SceneObject* old : SceneObject::findAllWithTag("Tile")) old->destroy();
    // The old tiles must be cleared before this point, since buildTile gives the new ones the same
    // tag.
    Ref<SceneObject> p = engine::instantiate(*plane, {0, -2, 0}, engine::Quaternion::identity());
    p->setName("Plane");
    ++tilesLaid_;
    startPosition = {-2, -2, 3};
    Ref<SceneObject> first = engine::instantiate(*tile, startPosition, engine::Quaternion::identity());
    first->setName("Tile");
    ++tilesLaid_;
    // buildTile steps on from actualPosition, so it has to stand on the first tile before the
    // loop. If 8 of the 20 steps go along x and 12 along z, the path ends at (-10, -2, 15).
    actualPosition = startPosition;
    for (int i = 0; i < 20; ++i) buildTile();
}

void gameScript::buildTile() {
    // A draw below 50 moves one unit along -x, any other one unit along +z: from (-2, -2, 3) the
    // next tile lies at (-3, -2, 3) or (-2, -2, 4). Neighbouring tiles thus differ by one step on
    // one axis.
    int r = engine::random().range(0, 101);
    if (r < 50)
        actualPosition.x -= 1;
    else
        actualPosition.z += 1;
    Ref<SceneObject> t = engine::instantiate(*tile, actualPosition, engine::Quaternion::identity());
    t->setName("Tile");
    // The clearing in setupGame goes by this tag, not by the name.
    t->setTag("Tile");
    ++tilesLaid_;
}

void gameScript::gameOver() {
    // Leaving the game state stops the tile building and the day/night cycle. Each call adds one
    // to the games played, so it must be called once per run.
    gameState = GameState::over;
    show(gameOverPanel, true);
    storeProgress();
}

// --- Saved progress
// -----------------------------------------------------------------------------------------

const std::array<gameScript::GemColour, 5>& gameScript::gemColours() {
    // The row order is a contract: OnClickBtnBall uses the button's index as the row, so button 1
    // is priced in blue gems. The keys name the saved totals; a changed key would make a player's
    // total start again from 0.
    static const std::array<GemColour, 5> colours{{
        {"RedScore", &gameScript::redCount, &gameScript::redText, "red diamonds are not enough"},
        {"BlueScore", &gameScript::blueCount, &gameScript::blueText, "blue diamonds are not enough"},
        {"GreenScore", &gameScript::greenCount, &gameScript::greenText, "green diamonds are not enough"},
        {"YellowScore", &gameScript::yellowCount, &gameScript::yellowText, "yellow diamonds are not enough"},
        {"PurpleScore", &gameScript::purpleCount, &gameScript::purpleText, "purple diamonds are not enough"},
    }};
    return colours;
}

void gameScript::loadProgress() {
    {
        // The keys of a first start are created together.
        engine::PreferencesBatch batch;
        // Only missing keys are written, so totals from earlier sessions stay untouched.
        if (!Preferences::hasKey("HiScore")) Preferences::setInt("HiScore", 0);
        if (!Preferences::hasKey("GamesPlayed")) Preferences::setInt("GamesPlayed", 0);
        for (const GemColour& c : gemColours())
            if (!Preferences::hasKey(c.key)) Preferences::setInt(c.key, 0);
        batch.commit();
    }
    for (const GemColour& c : gemColours()) {
        // The row's member pointers pick the fields of this object: the first row fills redCount
        // and then shows it in redText.
        this->*c.count = Preferences::getInt(c.key);
        setText(this->*c.label, formatPlain(this->*c.count));
    }
    showSaveProblem();
}

void gameScript::storeProgress() {
    // One transaction: a game over is in the store whole or not at all.
    engine::PreferencesBatch batch;
    // Compared before HiScore is overwritten and kept for the leaderboard step below, where the
    // same comparison would come out false. An equal score is not a new best.
    const bool newBest = score > Preferences::getInt("HiScore");
    if (newBest) Preferences::setInt("HiScore", score);
    Preferences::setInt("GamesPlayed", wrappingAdd(Preferences::getInt("GamesPlayed"), 1));
    stageGemTotals();
    // Said before the commit: a store that is stopped short holds this or what it held before.
    engine::log::info("game over: score " + formatPlain(score) + "; storing " + progressLine());
    batch.commit();
    // A store that cannot be written keeps the values in memory, so the labels show them all the same.
    setText(scoreText1, formatD5(score));
    setText(hiScoreText1, formatD5(Preferences::getInt("HiScore")));
    showSaveProblem();
    // A new best goes to the leaderboard; the service's answer reaches HandleScoreReported.
    if (newBest)
        if (Ref<GameCenterManager> gc = SceneSingleton<GameCenterManager>::Instance())
            gc->ReportScore(GameCenterManager::LEADERBOARD_ID, score);
}

// Writes only totals above the stored ones, so a stored total never goes down here: with 12
// stored, a count of 15 is written and a count of 10 is not. It does not commit; the caller opens
// the batch first and commits it afterwards.
bool gameScript::stageGemTotals() {
    bool staged = false;
    for (const GemColour& c : gemColours()) {
        if (this->*c.count > Preferences::getInt(c.key)) {
            Preferences::setInt(c.key, this->*c.count);
            staged = true;
        }
    }
    return staged;
}

std::string gameScript::progressLine() {
    // Reads from Preferences and not from the members, so callers build this line after they have
    // staged the new values.
    std::string line = "best " + formatPlain(Preferences::getInt("HiScore")) + ", games played " +
                       formatPlain(Preferences::getInt("GamesPlayed")) + ", gems";
    for (const GemColour& c : gemColours())
        line += std::string(" ") + c.key + " " + formatPlain(Preferences::getInt(c.key));
    return line;
}

bool gameScript::storeGemTotals() {
    engine::PreferencesBatch batch;
    if (stageGemTotals()) engine::log::info("keeping the gems: storing " + progressLine());
    // The commit runs even when nothing was staged; only the log line depends on that. The notice
    // is refreshed afterwards so that it can reflect this attempt.
    bool saved = batch.commit();
    showSaveProblem();
    return saved;
}

void gameScript::showSaveProblem() {
    // The notice label is optional, and a scene without one simply shows no notice.
    if (!saveNoticeText) return;
    std::string notice = Preferences::store().problemText();
    setText(saveNoticeText, notice);
    // Out of the UI's walks while there is nothing to say.
    saveNoticeText->sceneObject().setActive(!notice.empty());
}

void gameScript::addScore(int amount) {
    score = wrappingAdd(score, amount);
    setText(scoreText, formatD5(score));
    setText(scoreText1, formatD5(score));
}

void gameScript::addGems(int32_t& count, const Ref<engine::TextLabel>& label, int amount) {
    // Changes the total in memory and its label only. It is saved by the next storeGemTotals or
    // storeProgress.
    count = wrappingAdd(count, amount);
    setText(label, formatPlain(count));
}

void gameScript::AddRedScore(int amount) {
    addGems(redCount, redText, amount);
}
void gameScript::AddBlueScore(int amount) {
    addGems(blueCount, blueText, amount);
}
void gameScript::AddGreenScore(int amount) {
    addGems(greenCount, greenText, amount);
}
void gameScript::AddYellowScore(int amount) {
    addGems(yellowCount, yellowText, amount);
}
void gameScript::AddPurpleScore(int amount) {
    addGems(purpleCount, purpleText, amount);
}

// --- Ball selection
// -----------------------------------------------------------------------------------------

void gameScript::wireBallButtons() {
    for (size_t i = 0; i < btnBall.size(); ++i) {
        engine::Button& button = *btnBall[i];
        // Cleared before the price is read, so a button skipped below for lack of a price is left
        // without a listener instead of keeping an old one.
        button.onClick().removeAllListeners();
        SceneObject* labelObject = button.sceneObject().findChild("scoreText");
        engine::TextLabel* label = labelObject ? labelObject->getComponent<engine::TextLabel>() : nullptr;
        int32_t price = 0;
        if (!label || !parsePrice(label->text(), price)) {
            // A label without a price is a fault of the scene: such a ball cannot be taken.
            engine::log::warning("ball button " + std::to_string(i) +
                                 " has no price after 'X' in its scoreText label");
            continue;
        }
        // Index and price are copied into the listener, so a later change of the label's text does
        // not change the price until the buttons are wired again.
        const int index = static_cast<int>(i);
        Ref<gameScript> self(this);
        button.onClick().addListener([self, index, price] {
            if (self) self->OnClickBtnBall(index, price);
        });
    }
}

void gameScript::OnClickBtnBall(int index, int num) {
    // The first five balls ask for gems of their own colour. The total is compared with the price
    // and not reduced: at a price of 50, 30 blue gems show the shortage text for button 1 and 50
    // start the run. From index 5 on there is no gem check.
    if (index >= 0 && index < 5 && this->*gemColours()[index].count < num) {
        setText(tipText, gemColours()[index].shortage);
        return;
    }
    // sphereBalls and btnBall are separate lists, so a valid button index need not have a
    // template.
    if (index < 0 || static_cast<size_t>(index) >= sphereBalls.size()) {
        engine::log::error("ball button " + std::to_string(index) + " has no ball template");
        return;
    }
    runStart(sphereBalls[index]);
}

void gameScript::OnPlayBall() {
    // Takes the first ball without a gem check; at() throws std::out_of_range if the list is
    // empty.
    runStart(sphereBalls.at(0));
}

void gameScript::runStart(const Ref<SceneObject>& ballTemplate) {
    sphere = ballTemplate;
    // Comes first because it lays a path if there is none. It also shows the ball panel and sets
    // the menu state, so the ball panel is hidden again afterwards, and playGame has to follow to
    // hide the menu and enter the game state.
    resumeGame();
    show(menuPanel, true);
    show(ballPanel, false);
    Ref<SceneObject> ball =
        engine::instantiate(*sphere, {0, -0.1f, 0}, engine::Quaternion::euler(45, 63, 23));
    ball->setName("Sphere");
    engine::Camera* cam = engine::Camera::main();
    cam->transform().setPosition({5, 5, -5});
    // The camera is placed before the follow begins, and cameraScript keeps the distance found
    // here: with the ball at x 0 and z 0, it stays 5 away in x and -5 in z.
    cam->sceneObject().getComponent<cameraScript>()->setup(*ball);
    playGame();
    dayLight->setIntensity(1);
}

// --- Rewarded video and leaderboard ---------------------------------------------------------------------

void gameScript::ShowAdReward() {
    // The reward, if any, comes back later through didCompleteRewardedVideo.
    ToolUtils::ShowAdReward();
}

void gameScript::ShowGameCenter() {
    if (Ref<GameCenterManager> gc = SceneSingleton<GameCenterManager>::Instance()) gc->ShowLeaderboard();
}

void gameScript::didCompleteRewardedVideo(int reward) {
    // One colour, drawn by lot, gets the whole reward. The case numbers follow the order of
    // gemTotals, not that of gemColours, so they cannot serve as rows of that table.
    switch (engine::random().range(1, 6)) {
        case 1:
            AddPurpleScore(reward);
            break;
        case 2:
            AddBlueScore(reward);
            break;
        case 3:
            AddRedScore(reward);
            break;
        case 4:
            AddYellowScore(reward);
            break;
        case 5:
            AddGreenScore(reward);
            break;
    }
    // Stored at once: a reward must survive the application being closed before the next game over.
    storeGemTotals();
}

// --- Day and night ---------------------------------------------------------------------------------------

void gameScript::dayNightSetup() {
    camColor = {0.75f, 0.75f, 0.75f, 1};
    camColorBlack = {0, 0, 0, 1};
    actTileColor = 0;
    tileMatDay[0] = {10 / 256.0f, 139 / 256.0f, 203 / 256.0f, 1};  // blue
    tileMatDay[1] = {10 / 256.0f, 200 / 256.0f, 20 / 256.0f, 1};   // green
    tileMatDay[2] = {220 / 256.0f, 170 / 256.0f, 45 / 256.0f, 1};  // amber
    tileMatNight = {0, 8 / 256.0f, 11 / 256.0f, 1};
    // Matches actTileColor 0 and the initial direction 1: the scene starts by day, and the first
    // transition leads to night.
    tileMat->setColor(tileMatDay[0]);
}

void gameScript::dayNightStep() {
    const float dt = engine::Time::deltaTime();
    // The timer goes on counting during a transition, so with an interval of 15 and a blend of 1 a
    // change starts about every 15 seconds, not every 16.
    daytimeTimer += dt;
    if (daytimeTimer > dayTimeInterval) {
        daytimeTimer = 0;
        camColorLerp = true;
        camLerpTimer = 0;
    } else if (!camColorLerp) {
        // Between transitions nothing is blended, so the sky, tile and light values set last stay
        // in place.
        return;
    }
    camLerpTimer += dt;
    // The share of the blend done so far: 0.25 seconds into a one-second change to night, t is
    // 0.25 and the light is at 0.75; on the way to day it would be at 0.25.
    float t = camLerpTimer / camLerpInterval;
    engine::Camera* cam = engine::Camera::main();
    if (direction == 1) {
        if (cam) cam->setBackgroundColor(engine::lerp(camColor, camColorBlack, t));
        tileMat->setColor(engine::lerp(tileMatDay[actTileColor], tileMatNight, t));
        dayLight->setIntensity(1 - t);
    } else {
        if (cam) cam->setBackgroundColor(engine::lerp(camColorBlack, camColor, t));
        tileMat->setColor(engine::lerp(tileMatNight, tileMatDay[actTileColor], t));
        dayLight->setIntensity(t);
    }
    if (t > 0.98f) {
        camLerpTimer = 1;
        camColorLerp = false;
        direction = -direction;
        // Direction has just been flipped, so -1 means that night has fallen. The next day's tile
        // colour is drawn now, while the tiles show the night colour, so the change is not seen
        // until the blend to day brings it in.
        if (direction == -1) actTileColor = engine::random().range(0, static_cast<int>(tileMatDay.size()));
    }
}
