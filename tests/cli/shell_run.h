#pragma once
// A bash script run as a user would type it, with $cli naming the quorva-cli
// under test and a UTF-8 locale, for the tests that hold quorva-cli next to
// coreutils and rhash.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <string>

namespace quorva::test {

struct ShellRun {
    int exitCode = -1;  // -1 when bash did not end normally
    QByteArray out;
    QByteArray err;
};

// Runs script in folder; input goes to its standard input.
inline ShellRun Shell(const QString& folder, const QString& script, const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("cli", QStringLiteral(QUORVA_CLI_PATH));
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start("bash", {"-c", script});
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

inline std::string Text(const ShellRun& run) {
    return "out:\n" + run.out.toStdString() + "err:\n" + run.err.toStdString();
}

}  // namespace quorva::test
