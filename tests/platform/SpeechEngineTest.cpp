#include "platform/speech/SpeechEngine.h"

#include "tests/fakes/FakeSpeech.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(SpeechEngineTest, MandarinTextSynthesisesToAudibleSamples) {
    const Speech::Pcm pcm = Speech::synthesize(QStringLiteral("正在启动过磅服务请稍等"));
    ASSERT_TRUE(pcm.error.isEmpty()) << pcm.error.toStdString();
    EXPECT_GT(pcm.sampleRate, 8000);
    // Eleven syllables last well over half a second.
    ASSERT_GT(pcm.samples.size(), static_cast<size_t>(pcm.sampleRate / 2));
    int loudest = 0;
    for (std::int16_t s : pcm.samples) {
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    }
    EXPECT_GT(loudest, 1000);
}

TEST(SpeechEngineTest, AnUnreachableAudioDeviceIsAFailedCreation) {
    const Speech::Creation c = Speech::createEspeakEngine("hw:CARD=NoSuchCard,DEV=0");
    EXPECT_EQ(c.engine, nullptr);
    EXPECT_TRUE(c.error.startsWith("no audio device")) << c.error.toStdString();
}

// The null device of ALSA swallows the samples: the engine's queue, purge and
// waiting run as on a sound card, without one.
TEST(SpeechEngineTest, EngineSpeaksQueuesAndPurgesOnTheNullDevice) {
    Speech::Creation c = Speech::createEspeakEngine("null");
    ASSERT_NE(c.engine, nullptr) << c.error.toStdString();
    SpeechEngine& e = *c.engine;
    EXPECT_TRUE(e.speak(QStringLiteral("请上磅")).ok);
    EXPECT_FALSE(e.isSpeaking());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(e.speakAsync(QStringLiteral("地磅A上有车,请稍等排队中")).ok);
    }
    e.purge();
    for (int i = 0; i < 200 && e.isSpeaking(); ++i) {
        QThread::msleep(10);
    }
    EXPECT_FALSE(e.isSpeaking());
    EXPECT_TRUE(e.speak(QStringLiteral("已完成")).ok); // still usable after a purge
}

TEST(SpeechEngineTest, FactoryCanBeReplacedAndRestored) {
    {
        FakeSpeech fake;
        Speech::Creation c = Speech::createEngine();
        ASSERT_NE(c.engine, nullptr);
        c.engine->speakAsync("a");
        fake.setSpeaking(true);
        EXPECT_TRUE(c.engine->isSpeaking());
        c.engine->purge();
        EXPECT_EQ(fake.purges(), 1);
        ASSERT_EQ(fake.utterances().size(), 1u);
        EXPECT_TRUE(fake.utterances()[0].async);
    }
    // The real factory again: on a machine without sound it fails with a reason.
    const Speech::Creation real = Speech::createEngine();
    EXPECT_TRUE(real.engine != nullptr || !real.error.isEmpty());
}

} // namespace
