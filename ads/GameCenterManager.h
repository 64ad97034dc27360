#pragma once
// The leaderboard service: signs the local player in to the platform's social service when its scene
// starts, keeps whether that worked with a short text about the player, reports scores, and opens the
// platform's leaderboard view on request. The handlers write the social service's results to the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/SceneSingleton.h"
#include "engine/services/social.h"

class GameCenterManager : public SceneSingleton<GameCenterManager> {
    ENGINE_COMPONENT(GameCenterManager)
  public:
    // The game's one leaderboard.
    static constexpr const char* LEADERBOARD_ID = "switchback.best";

    bool GameCenterState = false;
    std::optional<std::string> userInfo;

    void ReportScore(const std::string& id, int32_t score);
    void HandleScoreReported(bool success);
    void ShowLeaderboard();

    void start() override;

  private:
    void HandleAuthenticated(bool success);
    void HandleProgressReported(bool success);
    void HandleFriendsLoaded(bool success);
    void HandleAchievementsLoaded(const std::vector<engine::social::Achievement>& achievements);
    void HandleAchievementDescriptionsLoaded(
        const std::vector<engine::social::AchievementDescription>& descriptions);

    friend struct GameCenterManagerProbe;  // tests reach the private handlers through it
};
