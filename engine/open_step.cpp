/*
 * Takes a path through open, size, first read, lines and hash, as far as the plan asks. Begin
 * fills the OpenedFile and returns early on a failed open or size, a stream, or a file left to its
 * owner. OpenStep then settles the descriptor of work ahead: closed for a file left, given back
 * for one taken.
 */
#include "engine/open_step.h"

#include <cerrno>

namespace quorva {
namespace {

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

void Begin(const QString& path, std::span<std::byte> buffer, const OpenPlan& plan, OpenedFile& opened) {
    if (plan.streams && path == QStringView(kStandardInputName))
        opened.file = ReadableFile::StandardInput();
    else
        opened.file = ReadableFile::Open(path, plan.streams ? OpenFor::ContentsAndStreams : OpenFor::Contents);
    if (!opened.file.IsOpen()) {
        // Work ahead that finds no descriptor free leaves the file: its owner's
        // own open, once the work ahead holds nothing, may well succeed.
        opened.left = plan.wholeOnly && OutOfDescriptors(opened.file.error());
        return;
    }
    opened.size = opened.file.Size();
    if (opened.size < 0 || opened.file.IsStream()) return;
    // A file of exactly the buffer's size is left too, since a full read cannot show that the end
    // was reached: with a 4096-byte buffer, 4095 bytes are taken and 4096 left.
    if (plan.wholeOnly && (opened.file.IsBlockDevice() || opened.size >= qint64(buffer.size()))) {
        opened.left = true;
        return;
    }
    std::span<const std::byte> head;
    if (plan.read) {
        opened.got = opened.file.ReadFull(buffer.data(), buffer.size());
        opened.read = true;
        if (opened.got >= qint64(buffer.size()) && plan.wholeOnly) {  // it grew past one read since its open
            opened.left = true;
            return;
        }
        if (opened.got > 0) head = buffer.first(std::size_t(opened.got));
    }
    // Also runs after a failed read, with head empty.
    if (plan.describe) opened.lines = (*plan.describe)(path, opened.file, opened.size, head);
    // An empty file passes with got 0 and is hashed over no bytes.
    if (plan.hash && opened.read && opened.got >= 0 && opened.got < qint64(buffer.size())) {
        plan.hash->Reset();
        plan.hash->Update(head.data(), head.size());
        plan.hash->Final(opened.results);
        opened.hashed = true;
    }
}

}  // namespace

OpenedFile OpenStep(const QString& path, std::span<std::byte> buffer, const OpenPlan& plan) {
    OpenedFile opened;
    Begin(path, buffer, plan, opened);
    // Otherwise the file stays open for the caller to read on, and change stays unset, so the
    // caller looks for changes itself.
    if (plan.wholeOnly) {
        if (opened.left) {
            opened.file.Close();
        } else {
            if (opened.read && !opened.Failed()) opened.change = ChangeWhileRead(opened.file);
            opened.file.Finish();
        }
    }
    return opened;
}

}  // namespace quorva
