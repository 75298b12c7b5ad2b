#pragma once
// Text to speech. An engine speaks one utterance after another on a thread of
// its own; speak() waits until its text has been spoken, speakAsync() returns
// at once. The station's engine is espeak-ng with a Mandarin voice, played
// through ALSA; an engine that cannot reach an audio device is not created.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SpeechResult {
    bool ok = false;
    QString error;

    static SpeechResult success() { return {true, {}}; }
    static SpeechResult failure(QString error) { return {false, std::move(error)}; }
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Speaks the text (after those already queued) and returns when it has been spoken.
    virtual SpeechResult speak(const QString& text) = 0;
    // Queues the text and returns at once.
    virtual SpeechResult speakAsync(const QString& text) = 0;
    // Stops the utterance being spoken and drops the queued ones.
    virtual void purge() = 0;
    // True while an utterance is spoken or queued.
    virtual bool isSpeaking() const = 0;
};

namespace Speech {

struct Creation {
    std::unique_ptr<SpeechEngine> engine; // null when creation failed
    QString error;                        // why it failed
};

using Factory = std::function<Creation()>;

// A new engine from the current factory (the espeak-ng engine unless tests replaced it).
Creation createEngine();
// Tests replace the factory so that no test needs audio; an empty factory restores the default.
void setFactoryForTests(Factory factory);

// The espeak-ng engine on an ALSA device ("default": the machine's sound output).
Creation createEspeakEngine(const QString& alsaDevice = QStringLiteral("default"));

struct Pcm {
    std::vector<std::int16_t> samples; // mono, signed 16 bit
    int sampleRate = 0;
    QString error; // non-empty when the text could not be synthesised
};

// The utterance as samples, without any audio device.
Pcm synthesize(const QString& text);

} // namespace Speech
