#include "engine/blake3_fan_out.h"

#include "engine/thread_start.h"
#include "platform/usable_cores.h"

#include <algorithm>
#include <initializer_list>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorva {
namespace {

std::atomic<int> threadsSet{0};  // 0: the usable cores

class FanOut {
public:
    ~FanOut() {
        {
            std::unique_lock<std::mutex> guard(startLock_);
            stopping_ = true;  // no helper starts another from now on
            startDone_.wait(guard, [this] { return starting_ == 0; });
        }
        {
            const std::lock_guard<std::mutex> guard(lock_);
            ending_ = true;
        }
        work_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }

    // Sees that there are, or soon will be, wanted helpers, without waiting
    // for them (see StartOne).
    void Want(int wanted) {
        {
            const std::lock_guard<std::mutex> guard(startLock_);
            if (wanted <= target_) return;
            target_ = wanted;
            // Read here, on the thread that spreads the work, not on the
            // helpers that start others after it has moved on.
            starter_ = DefaultThreadStarter();
        }
        StartOne();
    }

    void Run(std::size_t count, const std::function<void(std::size_t)>& task, int width) {
        const int wanted = int(std::min<std::size_t>(std::size_t(width - 1), count - 1));
        Want(wanted);
        // Helpers still starting join it when they are up, while a task is
        // left; helpers that cannot start leave it to the others.
        Job job{.task = &task, .count = count, .mostJoined = wanted};
        CutIntoRuns(job);
        if (job.mostJoined > 0) {
            {
                const std::lock_guard<std::mutex> guard(lock_);
                jobs_.push_back(&job);
            }
            for (int i = 0; i < job.mostJoined; ++i) work_.notify_one();
        }
        Claim(job, 0);
        if (job.mostJoined == 0) return;
        std::unique_lock<std::mutex> guard(lock_);
        // Once it is off the list no helper joins it; those in it finish the
        // tasks they claimed.
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        done_.wait(guard, [&job] { return job.active == 0; });
    }

private:
    // The tasks are cut into one run of neighbours per thread that may work
    // on them: each thread starts on its own run and then helps with the
    // others' (a run's next task is taken by whoever gets to it), so threads
    // work on parts of the input far apart, as long as they can.
    static constexpr int kMostRuns = 256;
    struct Stretch {
        std::atomic<std::size_t> next{0};
        std::size_t end = 0;
    };
    struct Job {
        const std::function<void(std::size_t)>* task;
        std::size_t count;
        int mostJoined;        // helpers that may join it
        int runs = 1;
        Stretch stretch[kMostRuns];
        std::atomic<bool> claimable{true};  // a task is left to take
        int joined = 0;        // under lock_
        int active = 0;        // helpers in it now, under lock_
    };

    static void CutIntoRuns(Job& job) {
        job.runs = std::min<int>({job.mostJoined + 1, kMostRuns, int(job.count)});
        for (int r = 0; r < job.runs; ++r) {
            job.stretch[r].next.store(job.count * std::size_t(r) / std::size_t(job.runs), std::memory_order_relaxed);
            job.stretch[r].end = job.count * std::size_t(r + 1) / std::size_t(job.runs);
        }
    }

    // The participant's own run first, then the others'.
    static void Claim(Job& job, int participant) {
        for (int k = 0; k < job.runs; ++k) {
            Stretch& run = job.stretch[(participant + k) % job.runs];
            for (std::size_t i; (i = run.next.fetch_add(1, std::memory_order_relaxed)) < run.end;) (*job.task)(i);
        }
        job.claimable.store(false, std::memory_order_relaxed);
    }

    Job* Joinable() const {
        for (Job* job : jobs_)
            if (job->joined < job->mostJoined && job->claimable.load(std::memory_order_relaxed)) return job;
        return nullptr;
    }

    // Starts one more helper when there are fewer than the target (the one
    // place they start, with Ctrl-C held so that it lands on the program's
    // main thread); gives whether it did. Each new helper starts two more
    // before it helps, so that the caller, which starts the first, waits for
    // one start alone, and fourteen are up after four starts one after the
    // other. A helper that cannot start leaves the work to those there are.
    // A start takes a tenth of a millisecond, so none waits for another's.
    bool StartOne() {
        ThreadStarter starter;
        {
            const std::lock_guard<std::mutex> guard(startLock_);
            if (stopping_ || startFailed_ || int(helpers_.size()) + starting_ >= target_) return false;
            ++starting_;
            starter = starter_;
        }
        std::thread helper;
        try {
            helper = StartThread(
                [this] {
                    if (StartOne()) StartOne();
                    Help();
                },
                starter);
        } catch (const std::system_error&) {
        }
        const bool started = helper.joinable();
        {
            const std::lock_guard<std::mutex> guard(startLock_);
            --starting_;
            if (started)
                helpers_.push_back(std::move(helper));
            else
                startFailed_ = true;
        }
        startDone_.notify_all();
        return started;
    }

    void Help() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            Job* job = nullptr;
            work_.wait(guard, [&] { return ending_ || (job = Joinable()) != nullptr; });
            if (ending_) return;
            const int participant = ++job->joined;
            ++job->active;
            guard.unlock();
            Claim(*job, participant);
            guard.lock();
            if (--job->active == 0) done_.notify_all();
        }
    }

    std::mutex startLock_;  // over the six below and helpers_
    std::condition_variable startDone_;
    ThreadStarter starter_;  // how they start: DefaultThreadStarter() when the target was last raised
    int target_ = 0;        // helpers wanted: the most any work has asked for
    int starting_ = 0;      // helpers being started now
    bool startFailed_ = false;
    bool stopping_ = false;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::vector<Job*> jobs_;
    bool ending_ = false;
    std::vector<std::thread> helpers_;  // last: they use the above
};

}  // namespace

void SetBlake3Threads(int threads) { threadsSet.store(std::max(threads, 0), std::memory_order_relaxed); }

int Blake3Threads() {
    const int set = threadsSet.load(std::memory_order_relaxed);
    return set > 0 ? set : std::max(UsableCores(), 1);
}

namespace {

FanOut& TheFanOut() {
    static FanOut fanOut;
    return fanOut;
}

}  // namespace

void StartFanOutHelpers() {
    const int width = Blake3Threads();
    if (width > 1) TheFanOut().Want(width - 1);
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
    const int width = Blake3Threads();
    if (width <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    TheFanOut().Run(count, task, width);
}

}  // namespace quorva
