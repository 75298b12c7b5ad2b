#pragma once
// A speech factory for tests: while a FakeSpeech lives, every speech engine the
// station creates is a fake that records what it is asked to say. Creation and
// speaking can be made to fail.

#include "platform/speech/SpeechEngine.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class FakeSpeech final {
public:
    struct Utterance {
        QString text;
        bool async = false;
        int purgesBefore = 0; // purges asked for before this utterance
    };

    FakeSpeech();  // installs the factory
    ~FakeSpeech(); // restores the real one
    FakeSpeech(const FakeSpeech&) = delete;
    FakeSpeech& operator=(const FakeSpeech&) = delete;

    // Creation fails with this text (empty: creation succeeds).
    void failCreation(const QString& error);
    // Speaking fails with this text (empty: speaking succeeds).
    void failSpeaking(const QString& error);
    // What isSpeaking() of every fake engine answers.
    void setSpeaking(bool speaking);

    int creations() const; // engines asked for (failed ones included)
    int purges() const;
    std::vector<Utterance> utterances() const;
    QStringList texts() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
