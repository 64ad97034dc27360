// Meshes: the built-in shapes, their bounds and winding; renderers' world bounds; materials shared by
// renderers or owned by one.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"

using namespace engine;

namespace {

using render_testing::expectVec;

// Checks mesh geometry, then how a MeshRenderer derives world boxes and materials from the objects
// it shares with others. The first tests work on Mesh alone: vertices go in, boxes and normals are
// recalculated on request, and winding is judged by a cross product. The renderer tests build
// scene objects through the fixture's makeObject and change the mesh, the parent or the material
// afterwards, to see what the renderer reports. No frame is drawn, so the results come from scene
// state and not from pixels.
TEST(MeshTest, BuiltInShapesHaveTheirSizeAndFaceOutwards) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        // Half sizes, measured from the centre: 0.5 stands for a cube one unit wide, and 5 for a
        // plane ten units long.
        Vector3 extents;
        bool closed;  // convex around the origin: every triangle must face away from it
    };
    const Case cases[] = {
        {"cube", Mesh::cube(), {0.5f, 0.5f, 0.5f}, true},
        {"sphere", Mesh::sphere(), {0.5f, 0.5f, 0.5f}, true},
        {"gem", Mesh::gem(), {0.5f, 0.4f, 0.5f}, true},
        {"plane", Mesh::plane(), {5, 0, 5}, false},
        {"quad", Mesh::quad(), {0.5f, 0.5f, 0}, false},
    };
    for (const auto& c : cases) {
        const Mesh& m = *c.mesh;
        expectVec(m.bounds().extents, c.extents, 1e-3f, c.name);
        // These are ASSERTs because the loop below indexes normals by vertex number and takes
        // indices three at a time; a mismatch would read past an array.
        ASSERT_EQ(m.normals().size(), m.vertices().size()) << c.name;
        ASSERT_EQ(m.uvs().size(), m.vertices().size()) << c.name;
        ASSERT_EQ(m.indices().size() % 3, 0u) << c.name;
        const auto& v = m.vertices();
        for (size_t t = 0; t < m.indices().size(); t += 3) {
            Vector3 a = v[m.indices()[t]], b = v[m.indices()[t + 1]], cc = v[m.indices()[t + 2]];
            Vector3 face = cross(b - a, cc - a);  // clockwise from the front: points out of it
            // The cross product's length is twice the triangle's area. Near zero it has no usable
            // direction, and the sign checks that follow would mean nothing.
            ASSERT_GT(face.length(), 1e-7f) << c.name << ": degenerate triangle " << t / 3;
            Vector3 centroid = (a + b + cc) / 3.0f;
            // In a flat shape the line from the centre to a triangle lies in the face's own plane,
            // so its dot product with the face normal is 0 and says nothing about the side. Only
            // the closed shapes are tested this way.
            if (c.closed) {
                EXPECT_GT(dot(face, centroid - m.bounds().center), 0) << c.name << ": triangle " << t / 3;
            }
            // The stored normals agree with the winding.
            EXPECT_GT(dot(face, m.normals()[m.indices()[t]]), 0) << c.name << ": triangle " << t / 3;
        }
    }
    EXPECT_EQ(Mesh::plane()->bounds().center, Vector3(0, 0, 0));
    expectVec(Mesh::quad()->normals()[0], {0, 0, -1}, 0, "a quad faces a camera that looks along +z");
}

// Setting vertices and refreshing the box are separate steps, so a caller who moves vertices has
// to call recalculateBounds before relying on bounds.
TEST(MeshTest, BoundsFollowTheVerticesOnlyWhenRecalculated) {
    auto m = Mesh::cube();
    std::vector<Vector3> moved = m->vertices();
    // The corner (0.5, 0.5, 0.5) becomes (1, 3.5, 0.5): the box doubles its half width to 1 and
    // its centre rises to y = 3.
    for (auto& p : moved) p = scale(p, {2, 1, 1}) + Vector3{0, 3, 0};
    m->setVertices(moved);
    expectVec(m->bounds().extents, {0.5f, 0.5f, 0.5f}, 0, "stale until recalculated");
    m->recalculateBounds();
    expectVec(m->bounds().center, {0, 3, 0}, 1e-6f);
    expectVec(m->bounds().extents, {1, 0.5f, 0.5f}, 1e-6f);
    m->clear();
    m->recalculateBounds();
    expectVec(m->bounds().extents, {}, 0, "empty mesh, empty box");
}

// setTriangles takes whole triangles whose indices name existing vertices. Two indices make no
// triangle, and with three vertices the highest valid index is 2, so 3 is refused. The vertices
// must therefore be set first.
TEST(MeshTest, TrianglesAreCheckedAgainstTheVertices) {
    Mesh m;
    m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    EXPECT_THROW(m.setTriangles({0, 1}), std::invalid_argument);
    EXPECT_THROW(m.setTriangles({0, 1, 3}), std::invalid_argument);
    m.setTriangles({0, 1, 2});
    // For this triangle the edges from vertex 0 are (0, 1, 0) and (1, 0, 0); their cross product
    // is (0, 0, -1).
    m.recalculateNormals();
    expectVec(m.normals()[0], {0, 0, -1}, 1e-6f, "clockwise seen from -z faces -z");
}

// These tests install no render system, so the fixture's render pointer stays null; they must not
// run frames or read stats.
class RendererTest : public render_testing::RenderTest {};

TEST_F(RendererTest, WorldBoundsFollowTransformParentAndMesh) {
    auto mesh = Mesh::cube();
    MeshRenderer* r = makeObject("Cube", mesh, nullptr, {5, 0, 0});
    // Turned by 45 degrees, the cube's corners reach 0.5 * cos 45 + 0.5 * sin 45 = 0.7071 along x
    // and z. The height does not change.
    r->transform().setEulerAngles({0, 45, 0});
    expectVec(r->bounds().center, {5, 0, 0}, 1e-5f);
    expectVec(r->bounds().extents, {0.70710678f, 0.5f, 0.70710678f}, 1e-5f);

    auto parent = SceneObject::create("Parent");
    // The child is attached before the parent moves, so it is carried along: its own y of 0 plus
    // the parent's 10 gives 10.
    r->sceneObject().setParent(parent.get());
    parent->transform().setPosition({0, 10, 0});
    // The scale doubles the half height from 0.5 to 1. The centre stays at y = 10, because the
    // mesh is centred on the child's origin.
    parent->transform().setLocalScale({1, 2, 1});
    expectVec(r->bounds().center, {5, 10, 0}, 1e-4f);
    expectVec(r->bounds().extents, {0.70710678f, 1, 0.70710678f}, 1e-4f);

    // A shared mesh whose bounds were recomputed moves every renderer's box.
    std::vector<Vector3> up = mesh->vertices();
    for (auto& p : up) p += Vector3{0, 1, 0};
    mesh->setVertices(up);
    mesh->recalculateBounds();
    // The mesh's centre is now at local y = 1, which the parent's scale doubles: 10 + 2 * 1 = 12.
    expectVec(r->bounds().center, {5, 12, 0}, 1e-4f);

    // Without a mesh: a box of size zero at the object's position.
    r->sceneObject().getComponent<MeshFilter>()->setSharedMesh(nullptr);
    expectVec(r->bounds().extents, {}, 0);
    // The centre is back at 10, not 12, since the offset of 2 came from the mesh.
    expectVec(r->bounds().center, {5, 10, 0}, 1e-4f);
}

// ownMaterial only reports a copy, while material makes one on its first call. Code that merely
// wants to look at the material should use sharedMaterial, or the renderer stops following later
// changes to the shared one.
TEST_F(RendererTest, OwnMaterialIsACopyOnlyThatRendererUses) {
    auto shared = Material::create("lit", {0, 0, 1, 1});
    MeshRenderer* a = makeObject("A", Mesh::cube(), shared, {});
    MeshRenderer* b = makeObject("B", Mesh::cube(), shared, {});
    EXPECT_EQ(a->ownMaterial(), nullptr);
    EXPECT_EQ(a->sharedMaterial(), shared.get());

    Material* own = a->material();
    EXPECT_NE(own, shared.get());
    EXPECT_EQ(a->material(), own) << "made once, then kept";
    EXPECT_EQ(a->ownMaterial(), own);
    EXPECT_EQ(a->sharedMaterial(), own) << "the renderer draws with its own copy";
    EXPECT_EQ(own->color(), shared->color());
    EXPECT_EQ(own->shader(), shared->shader());

    // Both a value and the shader are changed on the copy, to show that neither write reaches the
    // shared material or the second renderer.
    own->setColor({1, 0, 0, 1});
    own->setShader(Shader::find("unlit"));
    EXPECT_EQ(shared->color(), Color(0, 0, 1, 1));
    EXPECT_EQ(shared->shader(), Shader::lit());
    EXPECT_EQ(b->sharedMaterial(), shared.get());
    EXPECT_EQ(b->ownMaterial(), nullptr);

    // Changing the shared material reaches every renderer that still uses it.
    shared->setColor({0, 1, 0, 1});
    EXPECT_EQ(b->sharedMaterial()->color(), Color(0, 1, 0, 1));
    EXPECT_EQ(a->sharedMaterial()->color(), Color(1, 0, 0, 1));

    // A copy of the object draws with the material the original drew with, and may make its own again.
    auto copy = instantiate(a->sceneObject());
    auto* ca = copy->getComponent<MeshRenderer>();
    EXPECT_EQ(ca->sharedMaterial(), own);
    EXPECT_EQ(ca->ownMaterial(), nullptr);
    // Asking the copied renderer for its material gives it a third one, so it no longer shares
    // with the renderer it was copied from.
    EXPECT_NE(ca->material(), own);

    // Setting a shared material drops the renderer's own one.
    a->setSharedMaterial(shared);
    EXPECT_EQ(a->ownMaterial(), nullptr);
    EXPECT_EQ(a->sharedMaterial(), shared.get());

    // Without any material, the own one starts from the defaults.
    MeshRenderer* bare = makeObject("Bare", Mesh::cube(), nullptr, {});
    EXPECT_EQ(bare->sharedMaterial(), nullptr);
    EXPECT_EQ(bare->material()->shader(), Shader::lit());
}

TEST_F(RendererTest, ShadersAreFoundByName) {
    EXPECT_EQ(Shader::find("unlit")->kind(), Shader::Kind::Unlit);
    EXPECT_EQ(Shader::find("lit")->kind(), Shader::Kind::Lit);
    EXPECT_TRUE(Shader::find("transparent")->isTransparent());
    EXPECT_EQ(Shader::find("Lit"), nullptr) << "names are exact";
    // An unknown name yields null and one warning, so a misspelt shader leaves a trace in the log.
    EXPECT_EQ(logSink->count(LogLevel::Warning, "no shader named \"Lit\""), 1);
    auto m = Material::create("unlit");
    m->setShader(nullptr);
    EXPECT_EQ(m->shader(), Shader::unlit()) << "a missing shader leaves the material as it was";
    // A destroyed texture counts as absent.
    auto t = Texture2D::create(1, 1);
    m->setMainTexture(t);
    EXPECT_EQ(m->mainTexture(), t.get());
    // The test still holds t, so the texture's memory is alive here; the material reports null
    // because the texture is marked destroyed, not because its pointer was released.
    t->destroy();
    EXPECT_EQ(m->mainTexture(), nullptr);
}

}  // namespace
