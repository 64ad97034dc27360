/*
 * Signs the player in and logs the social service's answers. start() and ReportScore pass
 * callbacks that hold an engine::Ref and test it first, since an answer can come after the
 * component is gone. HandleAuthenticated stores the result and a text about the player, while
 * ShowLeaderboard asks the service itself whether the player is signed in.
 */
#include "ads/GameCenterManager.h"

#include "engine/core/log.h"

using engine::social::Social;

namespace {
const char* boolText(bool b) {
    return b ? "True" : "False";
}
}  // namespace

void GameCenterManager::start() {
    engine::Ref<GameCenterManager> self(this);
    Social::authenticate([self](bool success) {
        if (self) self->HandleAuthenticated(success);
    });
}

void GameCenterManager::HandleAuthenticated(bool success) {
    GameCenterState = success;
    engine::log::info(std::string("*** HandleAuthenticated: success = ") + boolText(success));
    // On failure userInfo is left as it was, so it has no value after a failed first sign-in;
    // readers must test the optional.
    if (!success) return;
    const engine::social::LocalUser& user = Social::localUser();
    userInfo =
        "Username: " + user.userName + "\nUser ID: " + user.id + "\nIsUnderage: " + boolText(user.underage);
    engine::log::info(*userInfo);
}

// Scores go to the social service, which keeps the best one; its answer comes back to HandleScoreReported.
void GameCenterManager::ReportScore(const std::string& id, int32_t score) {
    engine::Ref<GameCenterManager> self(this);
    Social::reportScore(score, id, [self](bool success) {
        if (self) self->HandleScoreReported(success);
    });
}

void GameCenterManager::HandleScoreReported(bool success) {
    // The result is only logged: a failed report is not repeated or kept here.
    engine::log::info(std::string("*** HandleScoreReported: success = ") + boolText(success));
}

void GameCenterManager::HandleProgressReported(bool success) {
    engine::log::info(std::string("*** HandleProgressReported: success = ") + boolText(success));
}

void GameCenterManager::HandleFriendsLoaded(bool success) {
    engine::log::info(std::string("*** HandleFriendsLoaded: success = ") + boolText(success));
    // Runs whatever success says, so after a failure it lists the friends localUser() already
    // holds.
    for (const std::string& f : Social::localUser().friends) engine::log::info("* friend = " + f);
}

void GameCenterManager::HandleAchievementsLoaded(
    const std::vector<engine::social::Achievement>& achievements) {
    engine::log::info("* HandleAchievementsLoaded");
    for (const auto& a : achievements) engine::log::info("* achievement = " + a.text());
}

void GameCenterManager::HandleAchievementDescriptionsLoaded(
    const std::vector<engine::social::AchievementDescription>& descriptions) {
    engine::log::info("*** HandleAchievementDescriptionsLoaded");
    for (const auto& d : descriptions) engine::log::info("* achievementDescription = " + d.text());
}

void GameCenterManager::ShowLeaderboard() {
    // Without a signed-in player the request is dropped silently.
    if (Social::localUser().authenticated) Social::showLeaderboardUI();
}
