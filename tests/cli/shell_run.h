#pragma once
// A bash script run as a user would type it, with $cli naming the quorva-cli
// under test and a UTF-8 locale, for the tests that hold quorva-cli next to
// coreutils and rhash.

#include "tests/support/child_process.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <string>

namespace quorva::test {

using ShellRun = ChildRun;  // exitCode is -1 when bash did not end normally

// Runs script in folder; input goes to its standard input.
inline ShellRun Shell(const QString& folder, const QString& script, const QByteArray& input = {}) {
    ChildOptions options = InFolder(folder);
    options.environment = {"cli=" QUORVA_CLI_PATH, "LC_ALL=C.UTF-8"};
    return RunChild("bash", {"-c", script}, options, input, std::chrono::minutes(2));
}

inline std::string Text(const ShellRun& run) {
    return "out:\n" + run.out.toStdString() + "err:\n" + run.err.toStdString();
}

}  // namespace quorva::test
