#pragma once
// A bash script run as a user would type it, with $cli naming the quorva-cli
// under test and a UTF-8 locale, for the tests that hold quorva-cli next to
// coreutils and rhash.

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

#include <unistd.h>

namespace quorva::test {

using ShellRun = ChildRun;  // exitCode is -1 when bash did not end normally

// Runs script in folder; input goes to its standard input.
inline ShellRun Shell(const QString& folder, const QString& script, const QByteArray& input = {}) {
    ChildOptions options = InFolder(folder);
    options.environment = {"cli=" QUORVA_CLI_PATH, "LC_ALL=C.UTF-8"};
    return RunChild("bash", {"-c", script}, options, input, std::chrono::minutes(2));
}

// quorva-cli as a script names it: as nobody when the tests run as root, so
// that a file without permissions is closed to it too (from a copy of its own
// that nobody may run), else "$cli".
class CliAsNobody {
public:
    CliAsNobody() {
        if (geteuid() != 0) return;
        copy_.emplace(QStringLiteral(QUORVA_CLI_PATH));
        command_ = "setpriv --reuid=65534 --regid=65534 --clear-groups '" + copy_->Path() + "'";
    }
    const QString& Command() const { return command_; }

private:
    std::optional<RunnableCopy> copy_;
    QString command_ = QStringLiteral("\"$cli\"");
};

inline std::string Text(const ShellRun& run) {
    return "out:\n" + run.out.toStdString() + "err:\n" + run.err.toStdString();
}

}  // namespace quorva::test
