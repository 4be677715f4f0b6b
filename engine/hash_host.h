#pragma once
// What a run needs from its owner. The window, the console front-end, the tests
// and the benchmark each implement this one interface and drive the same worker.

#include "engine/option_table.h"
#include "engine/run_feed.h"

#include <QMutex>

#include <functional>

namespace quorva {

class THashThread;

class HashHost {
public:
    virtual ~HashHost() = default;

    // The run's entries, in list order (run_feed.h). Called once per run, on
    // the worker thread; the source is used there only, until the run ends.
    virtual quorva::EntrySource Entries() = 0;

    // Called on the worker thread: the owner keeps the states fixed for a run.
    virtual bool OptionChecked(LineOption option) const = 0;

    // Held by a worker for its whole run, so runs never overlap.
    virtual QMutex& RunLock() = 0;

    // The four hand-offs. The worker calls them through RunOnOwnerThread and
    // waits; the worker's fields may be read only inside them.
    virtual void SyncRunStart(THashThread& thread) = 0;
    virtual void SyncProgress(THashThread& thread) = 0;
    virtual void SyncAppendText(THashThread& thread) = 0;
    virtual void SyncRunEnd(THashThread& thread) = 0;

    // Runs handOff on the owner's thread and returns once it has run.
    // HandOffChannel (hand_off_channel.h) does this for an owner with an event loop.
    virtual void RunOnOwnerThread(const std::function<void()>& handOff) = 0;

    // Files read at once (quorva-cli's -j; 1: one at a time); 0 leaves it to
    // the run's policy (pool_policy.h).
    virtual int Jobs() const { return 0; }
    // True: the worker reads every big file itself, chunk by chunk, with a
    // progress hand-off after each (the window's bar). False: big files too
    // may be hashed whole ahead on the pool's threads (quorva-cli).
    virtual bool ProgressByChunk() const { return true; }
};

}  // namespace quorva
