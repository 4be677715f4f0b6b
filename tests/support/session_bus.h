#pragma once
// Fixtures for tests that talk over a session bus: a private dbus-daemon and
// scoped environment variables. Header-only, so any test binary can use them.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorva::test {

// A private session bus for one test: a real dbus-daemon that goes with the object.
class PrivateBus {
public:
    explicit PrivateBus(const QString& listenAddress = QString()) {
        QStringList arguments{QStringLiteral("--session"), QStringLiteral("--print-address"),
                              QStringLiteral("--nofork")};
        if (!listenAddress.isEmpty()) arguments << QStringLiteral("--address=") + listenAddress;
        daemon_.start(QStringLiteral("dbus-daemon"), arguments);
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() { Stop(); }
    void Stop() {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString& Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// Sets (or, given nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace quorva::test
