// Gems that can be told apart without their colour: each colour has its own shape on the path, and the
// panels' icons of a colour carry that shape's outline.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "game/gemScript.h"
#include "scenes/GemShapes.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;

namespace {

const char* const kColours[] = {"Purple", "Blue", "Red", "Yellow", "Green"};

// The icon's outline as a string of inside/outside texels at a coarse grid.
std::string silhouette(const engine::Texture2D& t) {
    std::string s;
    for (int y = 0; y < t.height(); y += 4)
        for (int x = 0; x < t.width(); x += 4) s += t.getPixel(x, y).a > 0.5f ? '#' : '.';
    return s;
}

TEST_F(GameTest, EachGemColourHasItsOwnShapeAndItsIconsShowIt) {
    std::set<const engine::Mesh*> meshes;
    std::set<std::string> outlines;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kColours[i]);
        const engine::Mesh* mesh = gemTemplate(i).getComponent<engine::MeshFilter>()->sharedMesh();
        ASSERT_NE(mesh, nullptr);
        meshes.insert(mesh);
        auto* menuIcon = object(std::string("Gem") + kColours[i] + "Icon")->getComponent<engine::Image>();
        auto* ballIcon = object(std::string("Gem") + kColours[i] + "BallIcon")->getComponent<engine::Image>();
        ASSERT_TRUE(menuIcon->texture());
        EXPECT_EQ(menuIcon->texture(), ballIcon->texture()) << "the same icon in the menu and the ball panel";
        EXPECT_EQ(menuIcon->color(),
                  gemTemplate(i).getComponent<engine::MeshRenderer>()->sharedMaterial()->color());
        outlines.insert(silhouette(*menuIcon->texture()));
        // The pickup burst fades out in the gem's own colour.
        const engine::Color gem = menuIcon->color();
        const engine::Color burst = gemTemplate(i).getComponent<gemScript>()->sparkle->settings().endColor;
        EXPECT_TRUE(near(engine::Color{burst.r, burst.g, burst.b, 1}, gem));
    }
    EXPECT_EQ(meshes.size(), 5u) << "five shapes";
    EXPECT_EQ(outlines.size(), 5u) << "five outlines";
}

TEST(GemShapes, SolidsFaceOutwardsAndFitAUnitBox) {
    using scenes::GemShape;
    for (GemShape shape :
         {GemShape::Cut, GemShape::Diamond, GemShape::Cube, GemShape::Coin, GemShape::Pyramid}) {
        auto mesh = scenes::gemMesh(shape);
        SCOPED_TRACE(mesh->name());
        const auto& v = mesh->vertices();
        const auto& n = mesh->normals();
        const auto& idx = mesh->indices();
        ASSERT_GE(idx.size(), 12u);
        const engine::Bounds b = mesh->bounds();
        EXPECT_LE(b.size().x, 1.25f);
        EXPECT_LE(b.size().y, 1.25f);
        EXPECT_LE(b.size().z, 1.25f);
        // Clockwise from the front: the winding's normal is the stored one, pointing away from the centre.
        for (size_t t = 0; t < idx.size(); t += 3) {
            engine::Vector3 a = v[idx[t]], bb = v[idx[t + 1]], c = v[idx[t + 2]];
            engine::Vector3 w = engine::cross(bb - a, c - a);
            EXPECT_GT(engine::dot(w, n[idx[t]]), 0) << "triangle " << t / 3;
            EXPECT_GT(engine::dot(n[idx[t]], (a + bb + c) * (1.0f / 3) - b.center), -1e-4f)
                << "triangle " << t / 3;
        }
    }
}

}  // namespace
