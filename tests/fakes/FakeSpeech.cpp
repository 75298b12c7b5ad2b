/*
 * Installs a factory whose engines write to one state shared with the FakeSpeech, so a test sees
 * the speech of all engines together. Each access takes the state's lock, which allows engines to
 * run on other threads.
 */
#include "tests/fakes/FakeSpeech.h"

#include <QStringList>

#include <mutex>

struct FakeSpeech::State {
    mutable std::mutex lock;
    QString creationError;
    QString speakError;
    bool speaking = false;
    int creations = 0;
    int purges = 0;
    std::vector<Utterance> utterances;
};

namespace {

class FakeEngine final : public SpeechEngine {
public:
    // Shared ownership keeps the state alive for an engine that outlives the FakeSpeech.
    explicit FakeEngine(std::shared_ptr<FakeSpeech::State> state) : m_state(std::move(state)) {}

    SpeechResult speak(const QString& text) override { return say(text, false); }
    SpeechResult speakAsync(const QString& text) override { return say(text, true); }
    void purge() override {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->purges;
    }
    bool isSpeaking() const override {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->speaking;
    }

private:
    // Both ways of speaking end here and return at once; async is only noted. A failed attempt
    // leaves no utterance.
    SpeechResult say(const QString& text, bool async) {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (!m_state->speakError.isEmpty()) {
            return SpeechResult::failure(m_state->speakError);
        }
        // Stores the purge total so far, not the purges since the last utterance: purge, speak,
        // purge, speak gives 1, then 2. The total covers all engines.
        m_state->utterances.push_back({text, async, m_state->purges});
        return SpeechResult::success();
    }

    std::shared_ptr<FakeSpeech::State> m_state;
};

} // namespace

FakeSpeech::FakeSpeech() : m_state(std::make_shared<State>()) {
    Speech::setFactoryForTests([state = m_state]() -> Speech::Creation {
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->creations;
        // The lock is held while the engine is built, so the FakeEngine constructor must not take
        // it.
        if (!state->creationError.isEmpty()) {
            return {nullptr, state->creationError};
        }
        return {std::make_unique<FakeEngine>(state), {}};
    });
}

FakeSpeech::~FakeSpeech() {
    // Affects later creations only; engines already handed out remain fakes.
    Speech::setFactoryForTests({});
}

void FakeSpeech::failCreation(const QString& error) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->creationError = error;
}

void FakeSpeech::failSpeaking(const QString& error) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->speakError = error;
}

void FakeSpeech::setSpeaking(bool speaking) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->speaking = speaking;
}

int FakeSpeech::creations() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->creations;
}

int FakeSpeech::purges() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->purges;
}

std::vector<FakeSpeech::Utterance> FakeSpeech::utterances() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->utterances;
}

QStringList FakeSpeech::texts() const {
    QStringList out;
    // utterances() locks and returns a copy, so the loop runs unlocked. Holding the lock here as
    // well would deadlock.
    for (const Utterance& u : utterances()) {
        out << u.text;
    }
    return out;
}
