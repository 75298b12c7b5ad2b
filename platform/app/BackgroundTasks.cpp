/*
 * Keeps a process-wide list of threads, each with a stop flag and a finished flag. Starting a task
 * first joins those that have ended; stopping takes the whole list, sets each stop flag and joins.
 * The same stop runs from Qt's post routine and from the registry's destructor.
 */
#include "platform/app/BackgroundTasks.h"

#include <QCoreApplication>

#include <list>
#include <mutex>
#include <thread>

namespace BackgroundTasks {
namespace {

struct Task {
    std::thread thread;
    StopFlag stop;
    std::shared_ptr<std::atomic<bool>> finished;
};

class Registry final {
public:
    static Registry& instance() {
        static Registry registry;
        return registry;
    }

    StopFlag add(std::function<void(const std::atomic<bool>&)> work) {
        watchApplication();
        std::list<Task> done;
        std::lock_guard lock(m_lock);
        // Tasks that have ended are joined here, so the list stays short.
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            // Taken before the splice, which moves the node into done, where ++it would walk the
            // wrong list.
            auto next = std::next(it);
            if (it->finished->load()) {
                done.splice(done.end(), m_tasks, it);
            }
            it = next;
        }
        for (Task& t : done) {
            t.thread.join();
        }
        Task task;
        task.stop = std::make_shared<std::atomic<bool>>(false);
        task.finished = std::make_shared<std::atomic<bool>>(false);
        // The thread holds its own references to both flags, so they stay valid however the Task
        // is moved.
        task.thread = std::thread([work = std::move(work), stop = task.stop, finished = task.finished] {
            try {
                work(*stop);
            } catch (...) {
                // a task reports its own failures; nothing crosses the thread's end
            }
            // Set as the last step, so the join in add() waits only for the thread's exit.
            finished->store(true);
        });
        StopFlag stop = task.stop;
        m_tasks.push_back(std::move(task));
        return stop;
    }

    void stopAll() {
        // Swapped out under the lock but joined without it, so add() is not held up meanwhile.
        std::list<Task> tasks;
        {
            std::lock_guard lock(m_lock);
            tasks.swap(m_tasks);
        }
        for (Task& t : tasks) {
            t.stop->store(true);
        }
        // Joined only after each flag is set, so the tasks wind down side by side.
        for (Task& t : tasks) {
            t.thread.join();
        }
    }

private:
    Registry() = default;
    ~Registry() { stopAll(); }

    // The application object's end stops the tasks before it is gone.
    static void watchApplication() {
        static std::once_flag once;
        if (QCoreApplication::instance() != nullptr) {
            std::call_once(once, [] { qAddPostRoutine(&BackgroundTasks::stopAll); });
        }
    }

    std::mutex m_lock;
    std::list<Task> m_tasks;
};

} // namespace

StopFlag run(std::function<void(const std::atomic<bool>& stop)> work) {
    return Registry::instance().add(std::move(work));
}

void stopAll() {
    Registry::instance().stopAll();
}

} // namespace BackgroundTasks
