#pragma once
// What a run needs from its owner. The window, the console front-end, the tests
// and the benchmark each implement this one interface and drive the same worker.

#include "engine/option_table.h"

#include <QMutex>
#include <QStringList>

#include <functional>

class THashThread;

class HashHost {
public:
    virtual ~HashHost() = default;

    // The run's input. Read by the worker without a lock: the owner never
    // changes it while a worker is processing it.
    virtual const QStringList& FileList() const = 0;

    // The errno of a folder that the walk listed at index because it could not
    // open or read it (folder_walk.h's WalkFailures), else 0. The run reports
    // such an entry as a file that could not be opened, with this reason.
    virtual int WalkError(int /*index*/) const { return 0; }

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
};
