#pragma once
// Shared pieces of the tests: a running engine with a log the test can read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace testing_support {

// Folder of the third-party test data (../shared/data beside the repository).
std::string sharedData(const std::string& relative = "");
// A fresh temporary folder, removed with what it holds when the test process exits.
std::string makeTempDir();

class EngineTest : public ::testing::Test {
  protected:
    EngineTest();
    ~EngineTest() override;
    // Runs n frames of dt seconds each.
    void frames(int n, double dt = 1.0 / 60.0);
    // Runs frames of dt until `seconds` of frame time have passed.
    void runFor(double seconds, double dt = 1.0 / 60.0);

    std::shared_ptr<engine::MemoryLogSink> logSink = std::make_shared<engine::MemoryLogSink>();
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
