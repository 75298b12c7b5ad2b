#pragma once
// While a FakeShell lives, programs, documents and folders the station starts
// or opens are recorded instead of started.

#include "platform/process/Shell.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class FakeShell final {
public:
    struct Start {
        QString program;
        QStringList arguments;
        Shell::StartOptions options;
    };

    FakeShell();  // installs the launcher
    ~FakeShell(); // restores real starts
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    // Starts fail with this text (empty: they succeed with a made-up pid).
    void failWith(const QString& error);
    std::vector<Start> starts() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
