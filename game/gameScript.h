#pragma once
// The controller of the game scene: the state machine, the panels and their buttons' operations, the fade-in,
// the run score and saved progress, the path builder, the run start with a chosen ball, the day/night cycle
// and the links to the ad and leaderboard services.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ManagerBase.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "game/GameState.h"

namespace engine {
class TextLabel;
class Image;
class Button;
class Light;
class Material;
}  // namespace engine

class gameScript : public ManagerBase {
    ENGINE_COMPONENT(gameScript)
  public:
    engine::Vector3 startPosition{0, 0, 0};
    engine::Vector3 actualPosition{0, 0, 0};
    engine::Ref<engine::SceneObject> tile;
    engine::Ref<engine::SceneObject> plane;
    std::vector<engine::Ref<engine::SceneObject>> sphereBalls;
    engine::Ref<engine::SceneObject> sphere;
    engine::Ref<engine::SceneObject> menuPanel;
    engine::Ref<engine::SceneObject> rulePanel;
    engine::Ref<engine::SceneObject> exitPanel;
    engine::Ref<engine::SceneObject> gameOverPanel;
    engine::Ref<engine::SceneObject> ballPanel;
    engine::Ref<engine::TextLabel> scoreText;
    engine::Ref<engine::TextLabel> scoreText1;
    engine::Ref<engine::TextLabel> hiScoreText1;
    engine::Ref<engine::TextLabel> menuBestScore;
    engine::Ref<engine::TextLabel> menuGamesPlayed;

  private:
    float timer = 0;
    float timerInterval = 0.3f;
    int32_t score = 0;
    int32_t redCount = 0, blueCount = 0, greenCount = 0, yellowCount = 0, purpleCount = 0;

  public:
    engine::Ref<engine::Image> fader;
    engine::Ref<engine::TextLabel> redText, blueText, greenText, yellowText, purpleText;
    std::vector<engine::Ref<engine::Button>> btnBall;
    engine::Ref<engine::TextLabel> tipText;
    GameState gameState = GameState::fadeblackout;

  private:
    engine::Color col{0, 0, 0, 0};
    engine::Color camColor, camColorBlack;
    float camLerpTimer = 0, camLerpInterval = 1;
    bool camColorLerp = false;
    int32_t direction = 1;
    std::array<engine::Color, 3> tileMatDay;
    engine::Color tileMatNight;
    int32_t actTileColor = 0;

  public:
    engine::Ref<engine::Light> dayLight;
    engine::Ref<engine::Material> tileMat;

  private:
    float daytimeTimer = 0, dayTimeInterval = 15;

  public:
    // Button operations.
    void playGame();
    void showRules();
    void exitRules();
    void exitGame();
    void resumeGame();
    void retryGame();
    void quitGame();
    bool inGame() const { return gameState == GameState::game; }
    void gameOver();

    // Score and gem totals.
    void addScore(int amount);
    void AddRedScore(int amount);
    void AddBlueScore(int amount);
    void AddGreenScore(int amount);
    void AddYellowScore(int amount);
    void AddPurpleScore(int amount);

    // Ball selection.
    void OnPlayBall();

    // Rewarded video and leaderboard.
    void ShowAdReward();
    void ShowGameCenter();

    // Engine hooks.
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void remapReferences(const engine::ObjectMap& map) override;

    // Read-only views for the report, the autoplay and tests.
    int32_t currentScore() const { return score; }
    std::array<int32_t, 5> gemTotals() const {
        return {purpleCount, blueCount, redCount, yellowCount, greenCount};
    }
    int32_t tileColorIndex() const { return actTileColor; }
    int32_t dayNightDirection() const { return direction; }
    bool dayNightTransitionRunning() const { return camColorLerp; }
    float dayTimer() const { return daytimeTimer; }
    float buildTimer() const { return timer; }
    engine::Color dayColor(int i) const { return tileMatDay.at(i); }
    engine::Color nightColor() const { return tileMatNight; }
    engine::Color daySky() const { return camColor; }
    engine::Color nightSky() const { return camColorBlack; }
    // Tiles laid since the scene started (the first tile and the plane of each path included).
    long tilesLaid() const { return tilesLaid_; }
    // Tiles laid by the build timer during runs.
    long runTilesLaid() const { return runTilesLaid_; }

    // The text forms of the labels: "D5" (at least five digits) and plain.
    static std::string formatD5(int32_t value);
    static std::string formatPlain(int32_t value);
    // The price of a ball button label ("X50" -> 50): the piece after the first 'X', blanks allowed.
    // False when that piece holds no number.
    static bool parsePrice(const std::string& label, int32_t& price);

  private:
    void setupGame();
    void buildTile();
    void OnClickBtnBall(int index, int num);
    void didCompleteRewardedVideo(int reward);
    void runStart(const engine::Ref<engine::SceneObject>& ballTemplate);
    void fadeStep();
    void runningStep();
    void dayNightSetup();
    void dayNightStep();
    void loadProgress();
    void storeProgress();
    void storeGemTotals();
    void wireBallButtons();
    static void addGems(int32_t& count, const engine::Ref<engine::TextLabel>& label, int amount);

    // The five gem colours in the order of the saved keys and of the first five ball buttons.
    struct GemColour {
        const char* key;                                    // preferences key
        int32_t gameScript::*count;                         // total in memory
        engine::Ref<engine::TextLabel> gameScript::*label;  // where the total shows
        const char* shortage;                               // the ball button's message when it is too small
    };
    static const std::array<GemColour, 5>& gemColours();

    long tilesLaid_ = 0;
    long runTilesLaid_ = 0;
};
