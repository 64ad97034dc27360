#pragma once
// Root of the splash scene: waits out the splash delay, then loads the game scene "Ball".
#include "app/BaseApplication.h"

class ApplicationScene : public BaseApplication {
    ENGINE_COMPONENT(ApplicationScene)
  public:
    void OnApplicationStart() override;
    void OnApplicationWillEnterForeground() override {}
    void OnApplicationDidEnterBackground() override {}
    void OnMoreGameEvent(MoreGameEvent e) override { (void)e; }

    bool callByName(std::string_view name, const std::optional<std::string>& arg) override;

    // The first scene comes behind a screen fade (ToolUtils::ShowScene) instead of at once.
    static inline bool s_fadeToFirstScene = false;
    static constexpr float FIRST_SCENE_FADE_TIME = 1.0f;

  private:
    static constexpr float SPLASH_WAIT_TIME = 3.0f;
    void LoadFirstScene();
    void SaveImageToPhotosAlbumCallBack(const std::string& msg);
};
