// The game scene "Ball": the controller and its sound manager, the UI panels, the templates of the path, the
// balls and the gems, the main camera and the light.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ads/GameCenterManager.h"
#include "app/SoundManager.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_label.h"
#include "game/Orbit.h"
#include "game/cameraScript.h"
#include "game/gameScript.h"
#include "game/gemHover.h"
#include "game/gemRotate.h"
#include "game/gemScript.h"
#include "game/particleScript.h"
#include "game/playerController.h"
#include "game/tileScript.h"
#include "scenes/BallShadow.h"
#include "scenes/GemShapes.h"
#include "scenes/NightSheen.h"
#include "scenes/SceneLayout.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenLayout.h"
#include "scenes/ScreenshotContent.h"

using namespace engine;

namespace scenes {

namespace {

// Sizes of the path. Tiles are unit columns whose tops are at y = kTileTop (they stand at y = -2); the ball
// rests on them with its centre at -0.1.
constexpr float kBallRadius = 0.25f;
constexpr float kTileTop = -0.1f - kBallRadius;
constexpr float kColumnHeight = 2 * (kTileTop + 2.0f);  // centred on the tile's position
constexpr float kPlaneSize = 5;
constexpr float kPillarExtra = 6;

// Colours of the scene (the day tile colour is the controller's).
const Color kSky{0.75f, 0.75f, 0.75f, 1};
const Color kPanel{0.08f, 0.1f, 0.14f, 0.82f};
const Color kOpaquePanel{0.08f, 0.1f, 0.14f, 1};
const Color kDim{0, 0, 0, 0.6f};

struct GemKind {
    const char* name;
    int tag;
    Color color;
    GemShape shape;
};
// In the order of the tile's gem list; the tags are the colour numbers.
const GemKind kGems[] = {{"GemPurple", 1, {0.62f, 0.25f, 0.9f, 1}, GemShape::Cut},
                         {"GemBlue", 2, {0.2f, 0.5f, 1.0f, 1}, GemShape::Diamond},
                         {"GemRed", 3, {0.95f, 0.2f, 0.25f, 1}, GemShape::Cube},
                         {"GemYellow", 4, {1.0f, 0.85f, 0.15f, 1}, GemShape::Coin},
                         {"GemGreen", 5, {0.2f, 0.85f, 0.35f, 1}, GemShape::Pyramid}};
// Gems on the path are this size of their shape.
constexpr float kGemScale = 0.45f;

struct BallKind {
    const char* name;
    Color color;
    float speed;
    const char* price;  // the label of its button
};
// Ball buttons 0 to 4 are bought with red, blue, green, yellow and purple gems; the sixth needs none.
const BallKind kBalls[] = {
    {"Ruby", {0.9f, 0.15f, 0.2f, 1}, 2.0f, "X10"},     {"Sapphire", {0.2f, 0.45f, 1.0f, 1}, 2.0f, "X20"},
    {"Emerald", {0.15f, 0.8f, 0.3f, 1}, 2.2f, "X30"},  {"Topaz", {1.0f, 0.85f, 0.15f, 1}, 2.2f, "X40"},
    {"Amethyst", {0.6f, 0.25f, 0.9f, 1}, 2.4f, "X50"}, {"Pearl", {0.95f, 0.95f, 0.92f, 1}, 2.0f, "X0"}};

// The scene's sounds, in the asset folder.
enum Sound { MenuMusic, GameMusic, GameOverMusic, Shatter, GemCollect, Falling, Click, NewBest };
constexpr const char* kSoundFiles[] = {
    "sounds/menu_music.wav", "sounds/game_music.wav", "sounds/game_over_music.wav", "sounds/shatter.wav",
    "sounds/gem.wav",        "sounds/falling.wav",    "sounds/click.wav",           "sounds/new_best.wav"};
static_assert(std::size(kSoundFiles) == NewBest + 1);

Ref<AudioClip> sound(Sound which) {
    AudioSystem* audio = AudioSystem::current();
    if (!audio) return {};
    return Ref<AudioClip>(audio->loadClip(kSoundFiles[which]).get());
}

// Holds the scene's shared assets for as long as the scene lives.
class SceneAssets : public Behaviour {
    ENGINE_COMPONENT(SceneAssets)
  public:
    std::vector<std::shared_ptr<Object>> keep;
};

SceneObject* visual(SceneObject& parent, const std::shared_ptr<Mesh>& mesh,
                    const std::shared_ptr<Material>& material, Vector3 scale, Vector3 offset = {}) {
    SceneObject* v = parent.addChild("Visual");
    v->addComponent<MeshFilter>(mesh);
    v->addComponent<MeshRenderer>(material);
    v->transform().setLocalScale(scale);
    v->transform().setLocalPosition(offset);
    return v;
}

// A column that the ball rolls on, with a trigger volume over its top that the ball passes through.
void addColumn(SceneObject& o, Vector3 size, const std::shared_ptr<Mesh>& cube,
               const std::shared_ptr<Material>& mat) {
    o.addComponent<BoxCollider>()->setSize(size);
    auto* trigger = o.addComponent<BoxCollider>();
    trigger->setIsTrigger(true);
    trigger->setSize({size.x, 1.0f, size.z});
    trigger->setCenter({0, size.y * 0.5f + 0.5f, 0});
    // The column drawn reaches further down than the body, so that the path stands on tall pillars.
    visual(o, cube, mat, {size.x, size.y + kPillarExtra, size.z}, {0, -kPillarExtra * 0.5f, 0});
}

// The icon of a gem colour in a panel's row of totals.
void gemIcon(Ui& ui, SceneObject& panel, const GemKind& gem, const std::shared_ptr<Texture2D>& icon,
             const std::string& name, Vector2 position) {
    ui.image(panel, name, gem.color, {0.5f, 1}, position, {36, 36})->setTexture(icon);
}

}  // namespace

void preloadBallSceneSounds() {
    if (AudioSystem* audio = AudioSystem::current())
        for (const char* file : kSoundFiles) audio->preloadClip(file);
}

void buildBallScene(Scene& scene) {
    Ref<SceneObject> holder = SceneObject::create("SceneAssets");
    auto* assets = holder->addComponent<SceneAssets>();
    auto keep = [&](auto p) {
        assets->keep.push_back(p);
        return p;
    };
    auto cube = keep(Mesh::cube());
    auto sphereMesh = keep(Mesh::sphere(24, 16));
    auto orbiterMesh = keep(Mesh::gem());
    auto tileMaterial = keep(Material::create("lit", Color{10 / 256.0f, 139 / 256.0f, 203 / 256.0f, 1}));

    // --- Camera and light ---
    Ref<SceneObject> cameraObject = SceneObject::create("Main Camera");
    cameraObject->setTag("MainCamera");
    Camera* camera = cameraObject->addComponent<Camera>();
    camera->setBackgroundColor(kSky);
    camera->setOrthographic(true);
    camera->setOrthographicSize(5.5f);
    camera->setNearClipPlane(0.1f);
    camera->setFarClipPlane(60);
    cameraObject->transform().setPosition({5, 5, -5});
    // An isometric view down the diagonal: the path runs up the screen to the left (-x) and the right (+z).
    cameraObject->transform().setEulerAngles({27, -45, 0});
    cameraObject->addComponent<cameraScript>();
    cameraObject->addComponent<NightSheen>();

    Ref<SceneObject> lightObject = SceneObject::create("Directional Light");
    Light* light = lightObject->addComponent<Light>();
    light->setIntensity(1);
    lightObject->transform().setEulerAngles({55, -20, 0});
    RenderSettings::setAmbientLight({0.45f, 0.45f, 0.5f, 1});
    RenderSettings::refreshAmbient();

    // The ball's soft shadow on the path.
    {
        Ref<SceneObject> shadow = SceneObject::create("BallShadow");
        auto shadowMaterial = keep(Material::create("transparent", {1, 1, 1, 0.5f}));
        shadowMaterial->setMainTexture(BallShadow::softDisc());
        shadow->addComponent<MeshFilter>(keep(Mesh::plane(1)));
        shadow->addComponent<MeshRenderer>(shadowMaterial)->setEnabled(false);
        shadow->transform().setLocalScale({0.07f, 1, 0.07f});
        auto* follow = shadow->addComponent<BallShadow>();
        follow->tileTop = kTileTop;
        follow->ballCentre = kTileTop + kBallRadius;
    }

    // A gem that circles far below the path, catching the light.
    Ref<SceneObject> orbiter = SceneObject::create("Orbiter");
    orbiter->transform().setPosition({8, -9, 8});
    orbiter->addComponent<Orbit>()->degreesPerSecond = 10;
    visual(*orbiter, orbiterMesh, keep(Material::create("lit", {0.95f, 0.8f, 0.3f, 1})), {2.5f, 2.5f, 2.5f});

    // --- Templates ---
    std::vector<Ref<SceneObject>> gems;
    for (const GemKind& g : kGems) {
        // The pickup burst comes out in the gem's own colour.
        Ref<SceneObject> sparkle = SceneObject::createTemplate("Sparkle");
        scene.keepTemplate(sparkle);
        auto* particles = sparkle->addComponent<ParticleSystem>();
        particles->settings().burstCount = 24;
        particles->settings().lifetime = 0.7f;
        particles->settings().speed = 3.0f;
        particles->settings().size = 0.14f;
        particles->settings().startColor = {std::min(1.0f, g.color.r * 1.15f + 0.1f),
                                            std::min(1.0f, g.color.g * 1.15f + 0.1f),
                                            std::min(1.0f, g.color.b * 1.15f + 0.1f), 1};
        particles->settings().endColor = {g.color.r, g.color.g, g.color.b, 0};
        sparkle->addComponent<particleScript>();

        Ref<SceneObject> gem = SceneObject::createTemplate(g.name);
        scene.keepTemplate(gem);
        auto* script = gem->addComponent<gemScript>();
        script->Tag = g.tag;
        script->sparkle = Ref<ParticleSystem>(particles);
        gem->addComponent<gemHover>();
        gem->addComponent<gemRotate>();
        auto* trigger = gem->addComponent<SphereCollider>();
        trigger->setIsTrigger(true);
        trigger->setRadius(0.3f);
        auto mesh = keep(gemMesh(g.shape));
        {
            std::vector<Vector3> v = mesh->vertices();
            for (Vector3& p : v) p = p * kGemScale;
            mesh->setVertices(std::move(v));
            mesh->recalculateBounds();
        }
        // The renderer sits on the gem itself, so that its scripts hear when it comes into view or leaves it.
        gem->addComponent<MeshFilter>(mesh);
        gem->addComponent<MeshRenderer>(keep(Material::create("lit", g.color)));
        gems.push_back(gem);
    }

    Ref<SceneObject> tile = SceneObject::createTemplate("Tile");
    scene.keepTemplate(tile);
    tile->setTag("Tile");
    tile->addComponent<tileScript>()->gem = gems;
    addColumn(*tile, {1, kColumnHeight, 1}, cube, tileMaterial);

    // The start plane sinks like a tile. It is tagged like one too, so that a new path clears an old plane
    // that has not fallen yet.
    Ref<SceneObject> plane = SceneObject::createTemplate("Plane");
    scene.keepTemplate(plane);
    plane->setTag("Tile");
    plane->addComponent<tileScript>()->gem = gems;
    addColumn(*plane, {kPlaneSize, kColumnHeight, kPlaneSize}, cube, tileMaterial);

    // The ball's vertical speed is set every step: the seams between flush tiles must not kick it sideways.
    Physics::setSmoothInternalEdges(true);
    std::vector<Ref<SceneObject>> balls;
    for (const BallKind& b : kBalls) {
        Ref<SceneObject> ball = SceneObject::createTemplate(std::string("Ball") + b.name);
        scene.keepTemplate(ball);
        auto* body = ball->addComponent<RigidBody>();
        body->setMass(1);
        body->setFreezeRotation(true);
        auto* collider = ball->addComponent<SphereCollider>();
        collider->setRadius(kBallRadius);
        // Without friction the ball moves at exactly the speed it is given.
        collider->setFriction(0);
        ball->addComponent<playerController>()->speed = b.speed;
        visual(*ball, sphereMesh, keep(Material::create("lit", b.color)),
               {2 * kBallRadius, 2 * kBallRadius, 2 * kBallRadius});
        balls.push_back(ball);
    }

    // --- The controller and its sound manager ---
    // The leaderboard service, on an object of its own.
    SceneObject::create("GameCenter")->addComponent<GameCenterManager>();

    Ref<SceneObject> controllerObject = SceneObject::create("GameController");
    auto* sounds = controllerObject->addComponent<SoundManager>();
    sounds->menuMusic = sound(MenuMusic);
    sounds->gameMusic = sound(GameMusic);
    sounds->gameOverMusic = sound(GameOverMusic);
    sounds->shatterSound = sound(Shatter);
    sounds->gemCollectSound = sound(GemCollect);
    sounds->fallingSound = sound(Falling);
    sounds->musicSource = Ref<AudioSource>(controllerObject->addChild("Music")->addComponent<AudioSource>());
    sounds->audioSource =
        Ref<AudioSource>(controllerObject->addChild("Effects")->addComponent<AudioSource>());
    sounds->playerAudioSource =
        Ref<AudioSource>(controllerObject->addChild("BallSounds")->addComponent<AudioSource>());

    auto* game = controllerObject->addComponent<gameScript>();
    game->tile = tile;
    game->plane = plane;
    game->sphereBalls = balls;
    game->sphere = balls[0];
    game->dayLight = Ref<Light>(light);
    game->tileMat = Ref<Material>(tileMaterial.get());

    // --- UI ---
    Ui ui;
    SceneObject& canvas = ui.canvas();
    auto* layout = canvas.addComponent<ScreenLayout>();
    std::shared_ptr<Texture2D> icons[std::size(kGems)];
    for (size_t i = 0; i < std::size(kGems); ++i) icons[i] = gemIcon(kGems[i].shape);
    layout->clickSound = sound(Click);
    layout->newBestSound = sound(NewBest);
    layout->source = Ref<AudioSource>(canvas.addChild("UiSounds")->addComponent<AudioSource>());

    // The run score, shown while no panel is up, and the first run's hint.
    SceneObject& hud = ui.panel(canvas, "Hud", Color::clear(), true);
    game->scoreText = Ref<TextLabel>(ui.label(hud, "ScoreText", "00000", {0.5f, 1}, {0, -70}, {400, 90}, 64));
    layout->hud = Ref<SceneObject>(&hud);
    layout->tapHint =
        Ref<TextLabel>(ui.label(hud, "TapHint", "TAP TO TURN", {0.5f, 0}, {0, 200}, {440, 70}, 44));

    // Menu: over the scene, dimmed.
    SceneObject& menu = ui.panel(canvas, "MenuPanel", kPanel);
    ui.label(menu, "Title", "SWITCHBACK", {0.5f, 1}, {0, -150}, {500, 80}, 58);
    // The lines show the stored progress from the start; the controller refreshes them with each new path.
    const std::string best = "BEST SCORE: " + std::to_string(Preferences::getInt("HiScore"));
    const std::string played = "GAMES PLAYED: " + std::to_string(Preferences::getInt("GamesPlayed"));
    game->menuBestScore =
        Ref<TextLabel>(ui.label(menu, "BestScore", best, {0.5f, 1}, {0, -226}, {500, 44}, 30));
    game->menuGamesPlayed =
        Ref<TextLabel>(ui.label(menu, "GamesPlayed", played, {0.5f, 1}, {0, -272}, {500, 44}, 30));
    Ref<TextLabel>* gemLabels[] = {&game->purpleText, &game->blueText, &game->redText, &game->yellowText,
                                   &game->greenText};
    for (int i = 0; i < 5; ++i) {
        float x = -200 + i * 100.0f;
        gemIcon(ui, menu, kGems[i], icons[i], std::string(kGems[i].name) + "Icon", {x, -340});
        *gemLabels[i] = Ref<TextLabel>(
            ui.label(menu, std::string(kGems[i].name) + "Total", "0", {0.5f, 1}, {x, -384}, {96, 40}, 28));
    }
    ui.button(menu, "PlayButton", "PLAY", {0.5f, 0}, {0, 400}, {300, 86}, *game, &gameScript::OnPlayBall);
    ui.button(menu, "BallsButton", "BALLS", {0.5f, 0}, {0, 300}, {300, 76}, *game, &gameScript::resumeGame);
    ui.button(menu, "RulesButton", "RULES", {0.5f, 0}, {0, 212}, {300, 76}, *game, &gameScript::showRules);
    ui.button(menu, "LeaderboardButton", "SCORES", {0.5f, 0}, {-80, 120}, {150, 70}, *game,
              &gameScript::ShowGameCenter);
    ui.button(menu, "VideoButton", "+100", {0.5f, 0}, {80, 120}, {150, 70}, *game, &gameScript::ShowAdReward);

    // Rules: opaque.
    SceneObject& rules = ui.panel(canvas, "RulesPanel", kOpaquePanel);
    ui.label(rules, "RulesTitle", "HOW TO PLAY", {0.5f, 1}, {0, -200}, {500, 70}, 46);
    ui.label(rules, "RulesText",
             "Tap to turn the ball. Every turn scores a point. Stay on the path: tiles fall away behind you. "
             "Roll through gems for 5 points each, and collect gems to unlock new balls.",
             {0.5f, 0.5f}, {0, 40}, {440, 360}, 30, true);
    ui.button(rules, "RulesBackButton", "BACK", {0.5f, 0}, {0, 200}, {260, 80}, *game,
              &gameScript::exitRules);

    // Game over: over the scene, dimmed.
    SceneObject& over = ui.panel(canvas, "GameOverPanel", kPanel);
    ui.label(over, "GameOverTitle", "GAME OVER", {0.5f, 1}, {0, -200}, {500, 80}, 58);
    ui.label(over, "ScoreCaption", "SCORE", {0.5f, 1}, {0, -290}, {300, 40}, 28);
    game->scoreText1 =
        Ref<TextLabel>(ui.label(over, "ScoreText1", "00000", {0.5f, 1}, {0, -344}, {400, 64}, 52));
    ui.label(over, "BestCaption", "BEST", {0.5f, 1}, {0, -410}, {300, 40}, 28);
    game->hiScoreText1 =
        Ref<TextLabel>(ui.label(over, "HiScoreText1", "00000", {0.5f, 1}, {0, -466}, {400, 64}, 52));
    layout->newBest =
        Ref<TextLabel>(ui.label(over, "NewBest", "NEW BEST", {0.5f, 1}, {0, -526}, {400, 50}, 40));
    layout->newBest->setColor({1, 0.85f, 0.3f, 1});
    ui.button(over, "RetryButton", "RETRY", {0.5f, 0}, {0, 200}, {300, 86}, *game, &gameScript::retryGame);

    // Ball choice: opaque, as it comes up over the menu. The gem totals, which balls can be had and which
    // one is chosen.
    SceneObject& ballPanel = ui.panel(canvas, "BallPanel", kOpaquePanel);
    ui.label(ballPanel, "BallTitle", "CHOOSE A BALL", {0.5f, 1}, {0, -150}, {500, 70}, 46);
    for (int i = 0; i < 5; ++i) {
        float x = -200 + i * 100.0f;
        gemIcon(ui, ballPanel, kGems[i], icons[i], std::string(kGems[i].name) + "BallIcon", {x, -224});
        layout->ballPanelTotals[i] = Ref<TextLabel>(ui.label(
            ballPanel, std::string(kGems[i].name) + "BallTotal", "0", {0.5f, 1}, {x, -264}, {96, 36}, 26));
    }
    // The gem colour (an index of the totals above) that buys each ball button.
    const int priceGem[] = {2, 1, 4, 3, 0, -1};
    for (int i = 0; i < static_cast<int>(std::size(kBalls)); ++i) {
        float x = (i % 3 - 1) * 160.0f, y = 100 - (i / 3) * 190.0f;
        SceneObject& b = ui.ballButton(ballPanel, "BallButton" + std::to_string(i), kBalls[i].name,
                                       kBalls[i].color, kBalls[i].price, {x, y});
        game->btnBall.push_back(Ref<Button>(b.getComponent<Button>()));
        ScreenLayout::BallLook look;
        look.background = Ref<Image>(b.getComponent<Image>());
        look.swatch = Ref<Image>(b.findChild("Swatch")->getComponent<Image>());
        look.price = Ref<TextLabel>(b.findChild("scoreText")->getComponent<TextLabel>());
        look.gemIndex = priceGem[i];
        int32_t cost = 0;
        gameScript::parsePrice(kBalls[i].price, cost);
        look.cost = cost;
        look.ball = balls[i];
        layout->balls.push_back(look);
    }
    game->tipText =
        Ref<TextLabel>(ui.label(ballPanel, "TipText", "", {0.5f, 0.5f}, {0, -230}, {500, 50}, 28));
    game->tipText->setColor({1, 0.55f, 0.5f, 1});
    ui.button(ballPanel, "PlayBallButton", "PLAY", {0.5f, 0}, {0, 170}, {300, 86}, *game,
              &gameScript::OnPlayBall);
    ballPanel.setActive(false);

    // The fader covers the scene and the panels and fades out when the scene starts. It lets the pointer
    // through: a fade cut short by the back key keeps its alpha for good, and must not lock the panels below.
    SceneObject& faderObject = ui.panel(canvas, "Fader", Color::black(), true);
    game->fader = Ref<Image>(faderObject.getComponent<Image>());

    // Exit question: above every other panel and the fader, as the back key can bring it up over any of them,
    // also during the fade-in. A card over a dimmed screen.
    SceneObject& exitPanel = ui.panel(canvas, "ExitPanel", kDim);
    ui.card(exitPanel, kOpaquePanel, {460, 300});
    ui.label(exitPanel, "ExitQuestion", "QUIT THE GAME?", {0.5f, 0.5f}, {0, 70}, {420, 70}, 44);
    ui.button(exitPanel, "QuitButton", "YES", {0.5f, 0.5f}, {-105, -60}, {180, 80}, *game,
              &gameScript::quitGame);
    ui.button(exitPanel, "ResumeButton", "NO", {0.5f, 0.5f}, {105, -60}, {180, 80}, *game,
              &gameScript::resumeGame);
    for (SceneObject* p : {&menu, &rules, &over, &ballPanel, &exitPanel}) {
        p->addComponent<CanvasGroup>();
        layout->panels.push_back(Ref<SceneObject>(p));
    }

    // Above everything, and only while the store cannot be written.
    game->saveNoticeText =
        Ref<TextLabel>(ui.label(canvas, "SaveNotice", "", {0.5f, 0}, {0, 44}, {500, 60}, 22, true));
    game->saveNoticeText->setColor({1, 0.55f, 0.5f, 1});
    game->saveNoticeText->sceneObject().setActive(false);

    game->rulePanel = Ref<SceneObject>(&rules);
    game->exitPanel = Ref<SceneObject>(&exitPanel);
    game->gameOverPanel = Ref<SceneObject>(&over);
    game->menuPanel = Ref<SceneObject>(&menu);
    game->ballPanel = Ref<SceneObject>(&ballPanel);
    addScreenshotContent(*cameraObject, over, *game);
}

}  // namespace scenes
