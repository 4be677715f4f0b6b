// The work on one file: a fetcher's open and read, a block run's small and
// big files begun ahead, a checksum mode's file hashed whole, and the one
// stream's turns on a rotating disk.

#include "engine/file_pool.h"

#include "engine/blake3_mapped_read.h"
#include "engine/file_pool_slot.h"
#include "engine/report_lines.h"
#include "platform/posix_io.h"
#include "platform/storage_probe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace quorva {
namespace {

// Whether a fetcher may open path: only a regular file (or what cannot even
// be looked at, whose open then gives the reason). Opening a FIFO would let
// its writer in before the files before it are done.
bool FetchMayOpen(const QString& path) {
    if (path == QStringView(kStandardInputName)) return false;
    struct stat info {};
    return !StatPath(path, info) || S_ISREG(info.st_mode);
}

}  // namespace

// ---- The one stream ----

bool FilePool::NeedsTurn(const OpenedFile& opened) const {
    return settings_.oneStream && opened.size > qint64(kWholeFileBytes) && !opened.file.IsStream() &&
           !CachedWhole(opened.file.fd(), opened.size);
}

void FilePool::AwaitTurn(std::size_t item) {
    std::unique_lock<std::mutex> guard(lock_);
    turnWaiters_.fetch_add(1, std::memory_order_seq_cst);
    turn_.wait(guard, [&] {
        if (dropping_ || stop_.Stopped()) return true;
        for (std::size_t before = taken_.load(std::memory_order_acquire); before < item; ++before)
            if (!At(before).passed.load(std::memory_order_seq_cst) && !Ready(before)) return false;
        return true;
    });
    turnWaiters_.fetch_sub(1, std::memory_order_relaxed);
}

void FilePool::PassTurn(std::size_t item) {
    Slot& slot = At(item);
    if (slot.passed.exchange(true, std::memory_order_seq_cst)) return;
    if (turnWaiters_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard<std::mutex> guard(lock_); }
    turn_.notify_all();
}

// ---- The work on one file ----

void FilePool::Work(std::size_t item, int thread, bool fetched) {
    Slot& slot = At(item);
    Scratch& scratch = ScratchOf(thread);
    if (!settings_.wholeFiles) {
        BeginSmall(slot, scratch, fetched);
        // Its lines too, where several hashing threads outrun the one worker:
        // the worker then only puts them in its block. With one helper the
        // two threads are evenly loaded and the lines stay on the worker
        // (measured: made ahead they cost 4 % more on two cores).
        if (slot.opened.hashed && settings_.hashers > 1)
            slot.opened.digestLines = DigestLines(choice_, slot.opened.results);
        return;
    }
    HashWhole(item, slot, scratch, fetched, thread == 0);
    // A stopped file (error 0) is never put out: nothing to make of it.
    slot.outcome.index = item;
    if (sink_ && (slot.outcome.ok || slot.outcome.error != 0)) sink_->Finish(slot.path, slot.outcome);
    // The reporting thread hands over what the others finished meanwhile, so a file that
    // takes long never holds back the outcomes before it.
    if (thread == 0) HandOverDone();
}

// On a fetcher: the open, the size and one read of a small file, its
// descriptor given back at once; anything else is left to a hashing thread.
void FilePool::FetchStep(Slot& slot) {
    if (slot.skip || stop_.Stopped() || (settings_.streams && !FetchMayOpen(slot.path))) {
        slot.opened = LeftToItsOwner();
        return;
    }
    if (!slot.buffer) slot.buffer.reset(new std::byte[kWholeFileBytes]);
    slot.opened = OpenStep(slot.path, {slot.buffer.get(), kWholeFileBytes},
                           {.describe = settings_.wholeFiles ? nullptr : describe_, .read = true, .wholeOnly = true});
}

// A block run: everything the worker would do for a small file up to and
// including its hashing; a big one is left to the worker.
void FilePool::BeginSmall(Slot& slot, Scratch& scratch, bool fetched) {
    if (slot.skip) {
        slot.opened = LeftToItsOwner();
        return;
    }
    if (!scratch.digests) scratch.digests.emplace(choice_);
    if (!fetched) {
        slot.opened = OpenStep(slot.path, scratch.Small(),
                               {.describe = describe_, .read = true, .hash = &*scratch.digests, .wholeOnly = true});
        if (slot.opened.left && settings_.bigAhead) BeginBig(slot, scratch);
        return;
    }
    OpenedFile& opened = slot.opened;
    if (opened.left || opened.size < 0) return;
    const std::span<const std::byte> head(slot.buffer.get(), std::size_t(std::max<qint64>(opened.got, 0)));
    // Described as the open step would have, a failed read included.
    if (slot.fromRing && describe_) opened.lines = (*describe_)(slot.path, opened.file, opened.size, head);
    if (opened.Failed() || !opened.read) return;
    scratch.digests->Reset();
    scratch.digests->Update(slot.buffer.get(), std::size_t(opened.got));
    scratch.digests->Final(opened.results);
    opened.hashed = true;
}

// A block run whose big files are hashed ahead: the open step's lines, then
// every chunk, the descriptor given back once the file is hashed. Anything
// that is not a regular file is left to the worker.
void FilePool::BeginBig(Slot& slot, Scratch& scratch) {
    if (!scratch.bigReader) scratch.bigReader.emplace(kLaneChunkBytes);
    if (!scratch.bigLanes) scratch.bigLanes = std::make_unique<DigestLanes>(choice_);
    if (settings_.oneStream) {
        // A rotating disk: only what the page cache holds is read ahead; the
        // rest is the worker's, one file at a time in list order.
        OpenedFile looked = OpenStep(slot.path, {}, {.read = false});
        const bool cached = looked.size >= 0 && !looked.file.IsStream() && InPageCache(looked.file.fd(), looked.size);
        looked.file.Close();
        if (!cached) {
            slot.opened = LeftToItsOwner();
            return;
        }
    }
    OpenedFile opened = OpenStep(slot.path, scratch.bigReader->FirstReadBuffer(), {.describe = describe_, .read = true});
    if (!opened.file.IsOpen() || opened.size < 0 || opened.file.IsStream() || opened.file.IsBlockDevice() ||
        opened.got < 0) {
        opened.file.Close();
        slot.opened = LeftToItsOwner();
        return;
    }
    DigestResults results;
    qint64 done = 0;
    const auto count = [&done](const Chunk& chunk) { done += std::max<qint64>(chunk.size, 0); };
    if (HashChunks(*scratch.bigReader, opened, *scratch.bigLanes, stop_, count, results) != FileEnd::Hashed) {
        // Stopped or a read failed: the worker begins it again and meets that itself.
        opened.file.Close();
        slot.opened = LeftToItsOwner();
        return;
    }
    opened.results = results;
    opened.hashed = true;
    opened.read = true;
    opened.got = done;
    opened.file.Finish();
    slot.opened = std::move(opened);
}

// The checksum modes: the file's digests, fetched whole or read in chunks
// beside their hashing. A stopped file is not ok, with error 0, and so is one
// whose read a cancel of blocking I/O (Ctrl-C) broke.
void FilePool::HashWhole(std::size_t item, Slot& slot, Scratch& scratch, bool fetched, bool onReporter) {
    DigestOutcome& outcome = slot.outcome;
    DigestLanes& lanes = scratch.LanesFor(slot.choice);
    if (fetched && !slot.opened.left) {
        PassTurn(item);
        const OpenedFile& opened = slot.opened;
        outcome.opened = opened.file.IsOpen();
        if (opened.Failed()) {
            outcome.error = opened.file.error();
            return;
        }
        slot.size.store(opened.size, std::memory_order_relaxed);
        bytesKnown_.fetch_add(opened.size, std::memory_order_relaxed);
        filesSized_.fetch_add(1, std::memory_order_relaxed);
        lanes.Reset();
        lanes.Feed(slot.buffer.get(), std::size_t(opened.got));
        lanes.Final(outcome.results);
        slot.done.store(opened.got, std::memory_order_relaxed);
        bytesDone_.fetch_add(opened.got, std::memory_order_relaxed);
        outcome.change = ChangeWhileRead(opened.file);
        outcome.ok = !outcome.change.Any();
        if (!outcome.ok) outcome.error = kChangedWhileRead;
        return;
    }
    if (!scratch.reader) scratch.reader.emplace(kDigestChunkBytes);
    // On one stream the first read waits for the file's turn, unless the
    // page cache holds the file: then it costs the disk nothing.
    OpenedFile opened = OpenStep(slot.path, scratch.reader->FirstReadBuffer(),
                                 {.read = !settings_.oneStream, .streams = settings_.streams});
    if (NeedsTurn(opened))
        AwaitTurn(item);
    else
        PassTurn(item);
    outcome.opened = opened.file.IsOpen();
    if (opened.size < 0) {
        outcome.error = opened.file.error();
        return;
    }
    const bool stream = opened.file.IsStream();
    if (stream) {
        BeforeStream(item, onReporter);
    } else {
        slot.size.store(opened.size, std::memory_order_relaxed);
        bytesKnown_.fetch_add(opened.size, std::memory_order_relaxed);
        filesSized_.fetch_add(1, std::memory_order_relaxed);
    }
    qint64 done = 0;
    const auto afterChunk = [&](const Chunk& chunk) {
        done += chunk.size;
        slot.done.store(done, std::memory_order_relaxed);
        bytesDone_.fetch_add(chunk.size, std::memory_order_relaxed);
        if (stream) bytesKnown_.fetch_add(chunk.size, std::memory_order_relaxed);
        if (onReporter && sink_) BetweenChunks();
    };
    switch (HashChunks(*scratch.reader, opened, lanes, stop_, afterChunk, outcome.results)) {
        case FileEnd::Stopped:
            break;
        case FileEnd::ReadFailed:
            outcome.error = opened.file.error();
            // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
            if (outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
            break;
        case FileEnd::Hashed:
            outcome.change = ChangeWhileRead(opened.file);
            outcome.ok = !outcome.change.Any();
            if (!outcome.ok) outcome.error = kChangedWhileRead;
            break;
    }
}

}  // namespace quorva
