// The application's resources: assets registered by path, pictures read from the resources folder, and
// paths that would leave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/resources.h"
#include "render_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Looks assets up by path, both those registered in code and pictures read from a folder on disk.
// SetUp points Resources at a temporary folder, which the tests fill with good, broken and
// out-of-reach files before loading. Resources is global, so the destructor clears it and deletes
// the folder even when a test fails. It runs before the base class releases its members, so the
// registry lets go of its assets while the fixture's render system still exists.
class ResourcesTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        installNull();
        folder = testing_support::makeTempDir();
        Resources::setFolder(folder);
    }
    ~ResourcesTest() override {
        Resources::clear();
        fs::remove_all(folder);
    }
    std::string folder;
};

TEST_F(ResourcesTest, RegisteredAssetsAndTemplatesAreFoundByPath) {
    auto tex = Texture2D::create(4, 4);
    Resources::add("UI/Tex", tex);
    Ref<SceneObject> tmpl = SceneObject::createTemplate("Thing");
    // Templates are registered by reference: tmpl remains the owner, which is why loadShared has
    // no shared pointer to give for this path.
    Resources::add("Props/Thing", *tmpl);
    EXPECT_EQ(Resources::load<Texture2D>("UI/Tex"), tex.get());
    EXPECT_EQ(Resources::loadShared<Texture2D>("UI/Tex"), tex);
    EXPECT_EQ(Resources::load<SceneObject>("Props/Thing"), tmpl.get());
    EXPECT_EQ(Resources::loadShared<SceneObject>("Props/Thing"), nullptr) << "owned elsewhere";
    // Asking for the wrong type gives null instead of a pointer to a different kind of object.
    EXPECT_EQ(Resources::load<SceneObject>("UI/Tex"), nullptr) << "another kind";
    EXPECT_EQ(Resources::load("UI/Missing"), nullptr);
    tmpl->destroy();
    EXPECT_EQ(Resources::load("Props/Thing"), nullptr) << "a destroyed asset counts as absent";
    EXPECT_TRUE(Resources::remove("UI/Tex"));
    EXPECT_EQ(Resources::load("UI/Tex"), nullptr);
}

TEST_F(ResourcesTest, PicturesOfTheFolderAreReadOnceAndBadOnesAreNone) {
    fs::create_directories(folder + "/UI");
    fs::copy_file(testing_support::sharedData("png/pngsuite/basn2c08.png"), folder + "/UI/Loading.png");
    fs::copy_file(testing_support::sharedData("jpeg/testorig.jpg"), folder + "/UI/Photo.jpg");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load below.
    std::ofstream(folder + "/UI/Broken.png") << "not a picture";
    Texture2D* loading = Resources::load<Texture2D>("UI/Loading");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->width(), 32);
    EXPECT_EQ(Resources::load<Texture2D>("UI/Loading"), loading) << "kept once read";
    ASSERT_NE(Resources::load<Texture2D>("UI/Photo"), nullptr);
    EXPECT_EQ(Resources::load("UI/Broken"), nullptr);
    EXPECT_GE(logSink->count(LogLevel::Error, "loadImage", false), 1);
    // Paths stay inside the folder.
    fs::copy_file(testing_support::sharedData("jpeg/testorig.jpg"),
                  folder + "/../outside-" + fs::path(folder).filename().string() + ".jpg");
    // The picture beside the folder really exists, so null for its path shows a refusal and not a
    // missing file. The last path first enters UI and then climbs out, which a check of the first
    // characters alone would let through.
    for (const std::string& bad : std::vector<std::string>{
             "", "/UI/Loading", "../outside-" + fs::path(folder).filename().string(), "UI/../../x"})
        EXPECT_EQ(Resources::load(bad), nullptr) << bad;
    // This file lies next to the folder, out of reach of the destructor's remove_all, so it is
    // deleted by hand.
    fs::remove(folder + "/../outside-" + fs::path(folder).filename().string() + ".jpg");
}

}  // namespace
