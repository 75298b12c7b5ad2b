#pragma once
// Work that runs beside the event loop (a download, a fetch) on a thread of
// its own, so that the lanes keep running while a peer is slow. No such
// thread outlives the application object: before it goes, every task still
// running is asked to stop and waited for. A task reaches the event loop only
// through queued calls, and only while the application exists.

#include <atomic>
#include <functional>
#include <memory>

namespace BackgroundTasks {

// Set to ask a task to stop; the task passes it on to what it waits for
// (HttpRequest::cancel) and returns soon after.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Runs work on a thread of its own. The work is given its stop flag, which
// stopAll() sets; the owner may set the returned flag as well.
StopFlag run(std::function<void(const std::atomic<bool>& stop)> work);

// Asks every running task to stop and waits for each; called before the
// application object goes (also done by the application object's own end).
void stopAll();

} // namespace BackgroundTasks
