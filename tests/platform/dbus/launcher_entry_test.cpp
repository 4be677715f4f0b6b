#include "platform/dbus/launcher_entry.h"
#include "platform/path_codec.h"
#include "tests/support/session_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace quorva {
using quorva::test::PrivateBus;
using quorva::test::ScopedEnv;

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Everything written to stderr (Qt's messages included) while it lives.
class StderrCapture {
public:
    // The redirection is made on the descriptor, so output that libraries write past Qt's message
    // handler is caught too. Flushing first keeps text buffered earlier out of the capture.
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    // Call it exactly once: it puts the old stderr back and closes the saved descriptor.
    QByteArray Finish() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        // The duplicated descriptor shares its offset with the file, so after the writes it stands
        // at the end and must go back to 0.
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

class UpdateListener : public QObject {
    Q_OBJECT
public:
    // Connects by address, independent of the environment the tests change. Qt keeps connections
    // by name for the whole process, so only one listener may live at a time, and its destructor
    // must release the name or the next test would get the old bus.
    explicit UpdateListener(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("listener"))) {
        // Empty service and path match any sender and any object, so a signal from an unexpected
        // path still arrives and can be checked. The QDBusMessage parameter accepts any signature.
        subscribed_ = bus_.connect(QString(), QString(), kInterface, QStringLiteral("Update"), this,
                                   SLOT(Received(QDBusMessage)));
    }
    ~UpdateListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }

    bool Subscribed() const { return subscribed_; }

    // Waits for count signals, then a little longer so that a surplus one shows.
    const std::vector<QDBusMessage>& WaitFor(std::size_t count) {
        // After ten seconds it gives up and returns what has come, so callers must check the size
        // themselves.
        QDeadlineTimer deadline(10000);
        while (messages_.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QDeadlineTimer settle(300);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return messages_;
    }

    // Waits until the last signal received satisfies done, then a little
    // longer so that a surplus one shows.
    template <typename Done>
    const std::vector<QDBusMessage>& WaitUntil(Done done) {
        QDeadlineTimer deadline(10000);
        // The check for empty comes first because back() needs an element; done sees only the
        // newest message.
        while ((messages_.empty() || !done(messages_.back())) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The count is already reached, so only WaitFor's 300 ms of settling remain.
        return WaitFor(messages_.size());
    }

public slots:
    // Runs from within processEvents, so messages_ grows only while a test is waiting.
    void Received(const QDBusMessage& message) { messages_.push_back(message); }

private:
    QDBusConnection bus_;
    bool subscribed_ = false;
    std::vector<QDBusMessage> messages_;
};

struct Update {
    QString path;
    QString signature;
    QString appUri;
    QVariantMap properties;
};

// A message without exactly two arguments keeps an empty appUri and no properties, so the
// expectations fail instead of an index running out of range.
Update Decode(const QDBusMessage& message) {
    Update update{message.path(), message.signature(), {}, {}};
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 2) {
        update.appUri = arguments[0].toString();
        // QtDBus delivers a nested a{sv} as an undecoded QDBusArgument, which has to be streamed
        // into the map.
        arguments[1].value<QDBusArgument>() >> update.properties;
    }
    return update;
}

// A burst of values as the window passes them: the first goes out at once,
// the last always arrives, and what comes between is left to the pacing (see
// progress_pacer_test), so only the order and the form are checked here.
TEST(LauncherEntry, ABurstOfValuesArrivesAsUpdatesForTheDesktopEntryEndingWithTheLast) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    UpdateListener listener(bus.Address());
    ASSERT_TRUE(listener.Subscribed());

    const auto entry = LauncherEntry::Connect();
    ASSERT_TRUE(entry);
    // Out of 100 these become 0.0, 0.5 and 1.0, each offered twice in a row, so a repeat that got
    // through would show up in the list.
    for (qint64 completed : {0, 0, 50, 50, 100, 100}) entry->SetProgressValue(completed, 100);

    const auto& messages = listener.WaitUntil(
        [](const QDBusMessage& last) { return Decode(last).properties.value(QStringLiteral("progress")) == 1.0; });
    ASSERT_FALSE(messages.empty());
    std::vector<double> progress;
    QString path;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        const Update update = Decode(messages[i]);
        EXPECT_EQ(update.signature, QStringLiteral("sa{sv}"));
        EXPECT_EQ(update.appUri, QStringLiteral("application://quorva.desktop"));
        EXPECT_EQ(update.properties.size(), 2);
        EXPECT_EQ(update.properties.value(QStringLiteral("progress")).metaType(), QMetaType::fromType<double>());
        EXPECT_EQ(update.properties.value(QStringLiteral("progress-visible")), QVariant(true));
        progress.push_back(update.properties.value(QStringLiteral("progress")).toDouble());
        // Docks tie the entry to one object path; it must not wander between updates.
        if (i == 0) path = update.path;
        EXPECT_EQ(update.path, path);
        EXPECT_TRUE(update.path.startsWith(QStringLiteral("/com/canonical/unity/launcherentry/")));
    }
    // Timing decides whether 0.5 goes out or is replaced by 1.0 while held, so both lists pass; a
    // repeat or a missing end value does not.
    EXPECT_TRUE(progress == (std::vector<double>{0.0, 1.0}) || progress == (std::vector<double>{0.0, 0.5, 1.0}))
        << ::testing::PrintToString(progress);
}

// A value still held when the entry goes is sent on the way out.
TEST(LauncherEntry, AHeldValueIsSentWhenTheEntryGoes) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    UpdateListener listener(bus.Address());
    auto entry = LauncherEntry::Connect();
    ASSERT_TRUE(entry);
    entry->SetProgressValue(10, 100);
    entry->SetProgressValue(25, 100);
    // No events are processed between the two values and this reset, so delivery of 0.25 cannot
    // depend on a timer in this thread's event loop.
    entry.reset();
    const auto& messages = listener.WaitUntil(
        [](const QDBusMessage& last) { return Decode(last).properties.value(QStringLiteral("progress")) == 0.25; });
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(Decode(messages.back()).properties.value(QStringLiteral("progress")).toDouble(), 0.25);
}

TEST(LauncherEntry, FindsTheUserBusInTheRuntimeFolderWhenNoAddressIsNamed) {
    // The runtime folder's name reaches libdbus byte for byte: one that is
    // not UTF-8, and one with the bytes that end a value in an address.
    struct Case {
        const char* what;
        QByteArray folder;
        QString escaped;
    };
    const Case cases[] = {
        {"a plain name", "run", "run"},
        {"a byte that is not UTF-8", "run\xff", "run%FF"},
        {"an address's separators", "r,u;n=%", "r%2Cu%3Bn%3D%25"},
    };
    QTemporaryDir parent;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray runtime = PathToBytes(parent.path()) + '/' + c.folder;
        ASSERT_EQ(mkdir(runtime.constData(), 0700), 0);
        {
            PrivateBus bus(QStringLiteral("unix:path=") + parent.path() + u'/' + c.escaped + QStringLiteral("/bus"));
            ASSERT_FALSE(bus.Address().isEmpty());
            struct stat socket {};
            ASSERT_EQ(stat((runtime + "/bus").constData(), &socket), 0);
            ScopedEnv folder("XDG_RUNTIME_DIR", runtime);
            UpdateListener listener(bus.Address());

            const auto entry = LauncherEntry::Connect();
            ASSERT_TRUE(entry);
            entry->SetProgressValue(100, 100);
            EXPECT_EQ(listener.WaitFor(1).size(), 1u);
        }
        // QTemporaryDir cannot remove a name that is not UTF-8.
        unlink((runtime + "/bus").constData());
        rmdir(runtime.constData());
    }
}

TEST(LauncherEntry, WithoutAReachableBusConnectGivesNullQuietly) {
    QTemporaryDir emptyRuntime;
    PrivateBus stopped;
    const QByteArray stoppedAddress = stopped.Address().toUtf8();
    // The address is copied before the stop, so the case names a socket that really had a bus
    // behind it.
    stopped.Stop();
    struct Case {
        const char* what;
        std::optional<QByteArray> address;
    };
    const Case cases[] = {
        {"no address and no user bus", std::nullopt},
        {"empty address", QByteArray()},
        {"socket that does not exist", "unix:path=/nonexistent/quorva/bus"},
        {"bus that has gone", stoppedAddress},
        {"not an address", "nonsense"},
        {"the address that stands for no bus", "disabled:"},
    };
    // With a display at hand libdbus would otherwise try to autolaunch a bus.
    ScopedEnv display("DISPLAY", QByteArray(":0"));
    // An empty folder holds no "bus" socket, so the fallback finds nothing and a real user bus on
    // the machine cannot be picked up.
    ScopedEnv runtime("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        StderrCapture capture;
        // The temporary entry is destroyed within this statement, so anything printed on its way
        // out is captured as well.
        const bool connected = LauncherEntry::Connect() != nullptr;
        const QByteArray printed = capture.Finish();
        EXPECT_FALSE(connected);
        EXPECT_EQ(printed, QByteArray());
    }
}

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
    // The listener's waits and QtDBus's delivery need an application object, so it is created
    // before any test runs.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "launcher_entry_test.moc"
