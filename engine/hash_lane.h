#pragma once
// A second thread that runs one job at a time beside the worker, so that two
// checksums of the same buffer are computed on both cores at once.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quorva {

class HashLane {
public:
    HashLane();
    ~HashLane();
    HashLane(const HashLane&) = delete;
    HashLane& operator=(const HashLane&) = delete;

    // Starts job on the lane's thread; the caller must Wait() before the next Start.
    void Start(std::function<void()> job);
    // Returns when the job has run; rethrows what it threw.
    void Wait();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool busy_ = false;
    bool quit_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace quorva
