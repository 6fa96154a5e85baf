#pragma once
// An engine over the packed sound content with the Hall module's paths mapped, and the helpers the
// sound tests share.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "assetbundles/AssetBundleManager.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "media/SoundManager.h"
#include "platform/Engine.h"
#include "platform/ui/AudioOutput.h"
#include "sound/SoundFixture.h"
#include "support/LogCapture.h"

namespace quill::testing {

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = PackSoundContent(::testing::UnitTest::GetInstance()->current_test_info()->name());
    StartEngine();
  }
  void TearDown() override {
    engine.reset();
    platform::AudioOutput::Install(nullptr);
    LoggerInspection::Reset();
  }

  // A new engine (a new run) over the same content and persistent folder.
  void StartEngine() {
    engine.reset();
    platform::Paths paths;
    paths.packagedRoot = content.packagedRoot;
    paths.persistentRoot = content.persistentRoot;
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    LoggerInspection::Reset();
    URLSetting::ResetRuntimeAddresses();
    auto& bundles = AssetBundleManager::Instance();
    auto init = bundles.StartRoutine(bundles.InitializeAssetsPath("Hall", false, nullptr));
    RunUntil([&] { return init.IsDone(); });
  }

  // Runs frames until `done` holds; bundles are read on the network worker.
  template <class Done>
  void RunUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(done());
  }

  SoundManager& Sound() { return SoundManager::Instance(); }
  platform::SoundSource* Music(const std::string& url) {
    auto found = Sound().musics.find(url);
    return found == Sound().musics.end() ? nullptr : found->second.Get();
  }
  platform::SoundSource* Effect(const std::string& url) {
    auto found = Sound().effects.find(url);
    return found == Sound().effects.end() ? nullptr : found->second.Get();
  }
  // Runs frames until the path's source is registered and playing.
  void PlayedEffect(const std::string& url) {
    RunUntil([&] { return Effect(url) != nullptr && Effect(url)->IsPlaying(); });
  }
  void PlayedMusic(const std::string& url) {
    RunUntil([&] { return Music(url) != nullptr && Music(url)->IsPlaying(); });
  }

  static constexpr const char* kClick = "Hall/Sound/click.wav";
  static constexpr const char* kTheme = "Hall/Sound/theme.ogg";
  static constexpr const char* kNotes = "Hall/Sound/notes.txt";

  LogCapture log;
  SoundContent content;
  std::unique_ptr<platform::Engine> engine;
};

}  // namespace quill::testing
