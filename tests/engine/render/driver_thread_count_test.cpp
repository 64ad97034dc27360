// The software rasteriser's thread count: twice the cores the process may use, a setting of the user's kept,
// and the driver really starting that many.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/driver_threads.h"
#include "render_fixture.h"

using namespace engine;

namespace {

class DriverThreadsTest : public render_testing::RenderTest {};

TEST(DriverThreads, TwiceTheCoresWithinTheDriversRange) {
    const struct { int cores, threads; } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 6}, {16, 32}, {64, 32}};
    for (const auto& c : cases) EXPECT_EQ(driverThreadsFor(c.cores), c.threads) << c.cores << " cores";
}

TEST(DriverThreads, ASettingOfTheUsersIsKept) {
    setenv("LP_NUM_THREADS", "3", 1);
    EXPECT_EQ(prepareDriverThreads(), "3");
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
}

// Each test runs in a process of its own, so the driver starts here, after the variable is set.
TEST_F(DriverThreadsTest, OnTwoCoresTheSoftwareRasteriserDrawsWithFourThreads) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++n;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    unsetenv("LP_NUM_THREADS");
    EXPECT_EQ(prepareDriverThreads(), "4");
    const bool drawn = installGl(32, 32);
    sched_setaffinity(0, sizeof allowed, &allowed);
    if (!drawn) GTEST_SKIP() << "no OpenGL here";
    if (std::string(render->deviceName()).find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not the software rasteriser: " << render->deviceName();
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        threads += name.rfind("llvmpipe-", 0) == 0;
    }
    EXPECT_EQ(threads, 4);
}

}  // namespace
