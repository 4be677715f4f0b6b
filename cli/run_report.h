#pragma once
// How quorva-cli says on standard error that a run ended before its end: a
// stop (Ctrl-C) or an error. Every message names the program and the thing it
// is about: "quorva-cli: <what>: <reason>".

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorva {

// "quorva-cli: <what>: <reason>", with what shown safely when standard error
// is a terminal (control characters as control pictures).
void ReportProblem(const QByteArray& what, const QString& reason);

// The last line of a stopped run: how many files got their line or verdict
// (total -1 when the whole is not known).
void ReportStopped(qint64 done, qint64 total);

// The message for what ended a run (an exception that reached main), e.g.
// "quorva-cli: MD5 is not available from OpenSSL".
void ReportRunError(const std::exception_ptr& error);

}  // namespace quorva
