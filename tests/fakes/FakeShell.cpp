/*
 * Replaces the launcher of Shell with one that logs each start and answers with a set error or an
 * invented pid. The launcher and the FakeShell share one locked state, so starts may come from
 * other threads.
 */
#include "tests/fakes/FakeShell.h"

#include <mutex>

struct FakeShell::State {
    mutable std::mutex lock;
    QString error;
    std::vector<Start> starts;
};

FakeShell::FakeShell() : m_state(std::make_shared<State>()) {
    Shell::setLauncherForTests([state = m_state](const QString& program, const QStringList& arguments,
                                                 const Shell::StartOptions& options) -> Shell::Result {
        std::lock_guard<std::mutex> guard(state->lock);
        // Logged before the error check, so failed starts are listed too. The size already counts
        // this start, making the first pid 100001.
        state->starts.push_back({program, arguments, options});
        if (!state->error.isEmpty()) {
            return {false, 0, state->error};
        }
        return {true, 100000 + static_cast<qint64>(state->starts.size()), {}};
    });
}

FakeShell::~FakeShell() {
    Shell::setLauncherForTests({});
}

void FakeShell::failWith(const QString& error) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->error = error;
}

std::vector<FakeShell::Start> FakeShell::starts() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->starts;
}
