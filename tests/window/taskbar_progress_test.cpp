// The window's taskbar button progress as a dock sees it: the launcher-entry
// Update signals on a real session bus that each test starts for itself, read
// on a second connection while real runs go over real files. The window passes
// every progress hand-off's bar position on; the entry sends what changes the
// button, paced (progress_pacer_test has the pacing with a clock in hand), so
// what a dock reads is the run's changes in order, the first and the last
// always among them.

#include "tests/support/window_fixture.h"

#include "engine/hash_thread.h"
#include "tests/support/session_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quorva;
using namespace quorva::windowtest;

using quorva::test::PrivateBus;
using quorva::test::ScopedEnv;

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kAppUri = QStringLiteral("application://quorva.desktop");

// Long enough for a signal already on its way to arrive, so a surplus one shows.
constexpr int kSettleMs = 300;

// One Update signal as a dock reads it.
struct Update {
    QString sender;
    QString path;
    QString signature;
    QString appUri;
    QVariantMap properties;
};

// Reads the bus on a connection of its own, as a dock would.
class UpdateListener : public QObject {
    Q_OBJECT
public:
    explicit UpdateListener(const QString& address)
        : name_(QStringLiteral("taskbar-listener-%1").arg(++instances_)),
          bus_(QDBusConnection::connectToBus(address, name_)) {
        subscribed_ = bus_.connect(QString(), QString(), kInterface, QStringLiteral("Update"), this,
                                   SLOT(Received(QDBusMessage)));
        subscribed_ = subscribed_ &&
                      bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                                   SLOT(OwnerChanged(QString, QString, QString)));
        // A round trip on this connection: the daemon has our match rules in
        // place before the window's connection can send anything.
        bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    ~UpdateListener() override { QDBusConnection::disconnectFromBus(name_); }

    bool Subscribed() const { return subscribed_; }
    const QList<Update>& Updates() const { return updates_; }

    // Waits until count signals have come in all told, then a little longer
    // so that one too many shows as well: pass the count expected.
    const QList<Update>& WaitFor(qsizetype count) {
        (void)QTest::qWaitFor([&] { return updates_.size() >= count; }, 10000);
        QTest::qWait(kSettleMs);
        return updates_;
    }

    // Waits until the progress values received satisfy done, then as WaitFor.
    template <typename Done>
    QList<double> WaitUntil(Done done) {
        (void)QTest::qWaitFor([&] { return done(Progress()); }, 10000);
        WaitFor(updates_.size());
        return Progress();
    }
    QList<double> WaitForLast(int percent) {
        return WaitUntil([&](const QList<double>& p) { return !p.isEmpty() && p.constLast() == percent / 100.0; });
    }

    // The progress values received so far, as percentages of the bar.
    QList<double> Progress() const {
        QList<double> values;
        for (const Update& update : updates_) values << update.properties.value(QStringLiteral("progress")).toDouble();
        return values;
    }

    bool Left(const QString& uniqueName) const { return left_.contains(uniqueName); }

public slots:
    void Received(const QDBusMessage& message) {
        Update update{message.service(), message.path(), message.signature(), {}, {}};
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2) {
            update.appUri = arguments[0].toString();
            arguments[1].value<QDBusArgument>() >> update.properties;
        }
        updates_ << update;
    }
    void OwnerChanged(const QString& name, const QString&, const QString& newOwner) {
        if (newOwner.isEmpty()) left_ << name;
    }

private:
    static inline int instances_ = 0;
    QString name_;
    QDBusConnection bus_;
    bool subscribed_ = false;
    QList<Update> updates_;
    QStringList left_;
};

// The progress property for a bar position out of 100.
QList<double> Fractions(const QList<int>& percents) {
    QList<double> values;
    for (int percent : percents) values << percent / 100.0;
    return values;
}

// Whether received is what a dock may read for the bar positions offered, in
// order: the first, then some of the changes, then the last, each once.
bool PacedFrom(const QList<double>& received, const QList<int>& offered) {
    if (received.isEmpty() || offered.isEmpty()) return received.isEmpty() && offered.isEmpty();
    if (received.constFirst() != offered.constFirst() / 100.0) return false;
    if (received.constLast() != offered.constLast() / 100.0) return false;
    qsizetype at = 0;
    for (qsizetype i = 1; i < received.size(); ++i) {
        if (received[i] == received[i - 1]) return false;
        while (at < offered.size() && offered[at] / 100.0 != received[i]) ++at;
        if (at == offered.size()) return false;
    }
    return true;
}

// A file of whole read chunks that takes no room on disk.
QString SparseChunks(const Folder& folder, const QString& name, int chunks) {
    const QString path = folder.Write(name, {});
    QFile file(path);
    if (!file.resize(qint64(chunks) * qint64(ReadChunkSize))) return {};
    return path;
}

// A form that presses Stop, as the user would, inside the progress hand-off
// that the test picks.
class StopForm : public ProbeForm {
public:
    using ProbeForm::ProbeForm;
    std::function<bool(THashThread&)> stopAfter;

    void SyncProgress(THashThread& thread) override {
        ProbeForm::SyncProgress(thread);
        if (stopAfter && stopAfter(thread)) Btn_Stop->click();
    }
};

}  // namespace

class TaskbarProgressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoSmallFilesShowHalfThenFull();
    void stoppedRunKeepsItsLastValue();
    void runWithoutDigestsShowsOnlyFailedFiles();
    void repeatsAreLeftOutAndTheLastArrives();
    void manySmallFilesSendOnlyTheBarsChanges();
    void secondRunShowsNothingNewUntilItsFirstProgress();
    void withoutSessionBusWindowRunsQuietly();
    void busGoneDuringLifeLeavesRunsAlone();

private:
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ScopedEnv> address_;
    std::unique_ptr<UpdateListener> listener_;
    QByteArray small_ = QByteArray("quorva taskbar test\n");
};

void TaskbarProgressTest::initTestCase() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// Every test gets a fresh bus, named to the window before the window is
// created, and a listener already subscribed to it.
void TaskbarProgressTest::init() {
    bus_ = std::make_unique<PrivateBus>();
    QVERIFY(!bus_->Address().isEmpty());
    address_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus_->Address().toUtf8());
    listener_ = std::make_unique<UpdateListener>(bus_->Address());
    QVERIFY(listener_->Subscribed());
}

void TaskbarProgressTest::cleanup() {
    listener_.reset();
    address_.reset();
    bus_.reset();
}

// Two changes, two signals for the desktop entry with the total bar's
// position, and nothing else is ever sent; the window's connection leaves the
// bus with the window.
void TaskbarProgressTest::twoSmallFilesShowHalfThenFull() {
    Folder folder;
    auto form = std::make_unique<ProbeForm>(QStringList{folder.Write("a", small_), folder.Write("b", small_)});
    QVERIFY(WaitForRunEnd(*form));
    const QList<Update>& updates = listener_->WaitFor(2);
    QCOMPARE(listener_->Progress(), Fractions({50, 100}));
    for (const Update& update : updates) {
        QCOMPARE(update.signature, QStringLiteral("sa{sv}"));
        QCOMPARE(update.appUri, kAppUri);
        QCOMPARE(update.properties.size(), 2);
        QCOMPARE(update.properties.value(QStringLiteral("progress")).metaType(), QMetaType::fromType<double>());
        QCOMPARE(update.properties.value(QStringLiteral("progress-visible")), QVariant(true));
        QCOMPARE(update.sender, updates.front().sender);
        QCOMPARE(update.path, updates.front().path);
    }
    QCOMPARE(form->PrBar_Total->value(), 100);

    // The button keeps its full bar after the run.
    form->Btn_Clear->click();
    QCOMPARE(listener_->WaitFor(2).size(), qsizetype(2));

    const QString sender = updates.front().sender;
    form.reset();
    QVERIFY(QTest::qWaitFor([&] { return listener_->Left(sender); }, 5000));
    QCOMPARE(listener_->Updates().size(), qsizetype(2));
}

// Stop pressed after the second chunk of the first file: the stop is seen
// before the next read, so the button keeps 25 (12 came first: 12.5 rounds to
// even), and neither the rest of that file nor the second file sends anything.
void TaskbarProgressTest::stoppedRunKeepsItsLastValue() {
    Folder folder;
    const QString big = SparseChunks(folder, "big", 4);
    QVERIFY(!big.isEmpty());
    StopForm form;
    form.stopAfter = [](THashThread& thread) { return thread.BytesDone() == 2 * qint64(ReadChunkSize); };
    form.WMDropFiles({QUrl::fromLocalFile(big), QUrl::fromLocalFile(folder.Write("small", small_))});
    QVERIFY(WaitForRunEnd(form));
    QVERIFY(form.RichEdit1->CopyText().endsWith(StopLine + QStringLiteral("\r\n")));
    listener_->WaitFor(2);
    QCOMPARE(listener_->Progress(), Fractions({12, 25}));

    form.Btn_Clear->click();
    listener_->WaitFor(2);
    QCOMPARE(listener_->Progress(), Fractions({12, 25}));
}

// With no checksum chosen no file is read, so only files that cannot be
// opened move the bars and the button: 33 after the first, 100 after the last.
void TaskbarProgressTest::runWithoutDigestsShowsOnlyFailedFiles() {
    Folder folder;
    ProbeForm form;
    for (QCheckBox* box : {form.CB_MD5, form.CB_SHA1, form.CB_CRC32}) box->setChecked(false);
    form.WMDropFiles({QUrl::fromLocalFile(folder.Path("missing1")), QUrl::fromLocalFile(folder.Write("good", small_)),
                      QUrl::fromLocalFile(folder.Path("missing2"))});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(form.appends, 3);
    listener_->WaitFor(2);
    QCOMPARE(listener_->Progress(), Fractions({33, 100}));
}

// A file of eight chunks in a list of 25 moves the total bar by less than one
// step per chunk: the repeats are not sent, a bar at 0 is (the button showed
// nothing before), and the run's 100 always arrives.
void TaskbarProgressTest::repeatsAreLeftOutAndTheLastArrives() {
    Folder folder;
    QStringList files{SparseChunks(folder, "big", 8)};
    QVERIFY(!files.front().isEmpty());
    for (int i = 0; i < 24; ++i) files << folder.Write(QStringLiteral("s%1").arg(i), small_);
    ProbeForm form(files);
    QVERIFY(WaitForRunEnd(form));
    (void)listener_->WaitForLast(100);
    const QList<int> chunks{0, 1, 2, 2, 2, 3, 4, 4};
    const QList<int> smallFiles{8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52,
                                56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100};
    QVERIFY2(PacedFrom(listener_->Progress(), chunks + smallFiles),
             qPrintable(QDebug::toString(listener_->Progress())));
}

// 3,000 files: a signal per hand-off would be 3,000 of them; the bar has 101
// positions, so that is the most a run may send, ending at 100.
void TaskbarProgressTest::manySmallFilesSendOnlyTheBarsChanges() {
    Folder folder;
    for (int i = 0; i < 3000; ++i) folder.Write(QStringLiteral("many/%1").arg(i, 4, 10, QLatin1Char('0')), small_);
    ProbeForm form({folder.Path(QStringLiteral("many"))});
    QVERIFY(WaitForRunEnd(form, 60000));
    QCOMPARE(form.appends, 3000);
    const QList<double> progress = listener_->WaitForLast(100);
    QVERIFY2(progress.size() <= 101, qPrintable(QString::number(progress.size())));
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QVERIFY(std::adjacent_find(progress.begin(), progress.end()) == progress.end());
    QCOMPARE(progress.constLast(), 1.0);
}

// The button is never reset: after Clear and the start of the next run it
// still shows 100 until that run's first progress, which is its first signal.
void TaskbarProgressTest::secondRunShowsNothingNewUntilItsFirstProgress() {
    Folder folder;
    ProbeForm form({folder.Write("a", small_), folder.Write("b", small_)});
    QVERIFY(WaitForRunEnd(form));
    listener_->WaitFor(2);
    form.Btn_Clear->click();

    const QString big = SparseChunks(folder, "big", 4);
    QVERIFY(!big.isEmpty());
    form.WMDropFiles({QUrl::fromLocalFile(big), QUrl::fromLocalFile(folder.Write("c", small_))});
    QVERIFY(WaitForRunEnd(form));
    const QList<double> progress =
        listener_->WaitUntil([](const QList<double>& p) { return p.size() >= 3 && p.constLast() == 1.0; });
    QVERIFY(progress.size() >= 4);
    QCOMPARE(progress.mid(0, 2), Fractions({50, 100}));
    QVERIFY2(PacedFrom(progress.mid(2), {12, 25, 38, 50, 100}), qPrintable(QDebug::toString(progress)));
}

// A bus named but not there, and no user bus: the window is created, runs and
// reports as usual, and says nothing about the missing bus.
void TaskbarProgressTest::withoutSessionBusWindowRunsQuietly() {
    QTemporaryDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + runtime.path().toUtf8() + "/missing");
    ScopedEnv folderEnv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Folder folder;
    ProbeForm form({folder.Write("a", small_), folder.Path("missing"), folder.Write("b", small_)});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(States(form), AfterRun);
    const QString text = form.RichEdit1->CopyText();
    QCOMPARE(text.count(QStringLiteral("MD5     ：")), qsizetype(2));
    QVERIFY(text.contains(QStringLiteral("打开失败：")));
    QCOMPARE(form.PrBar_Total->value(), 100);
    // The private bus of this test was not named to the window.
    QVERIFY(listener_->WaitFor(0).isEmpty());
}

// The session can end while the window stays: the updates that follow go
// nowhere, quietly, and the run is not disturbed.
void TaskbarProgressTest::busGoneDuringLifeLeavesRunsAlone() {
    Folder folder;
    ProbeForm form({folder.Write("a", small_)});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(listener_->WaitFor(1).size(), qsizetype(1));
    listener_.reset();
    bus_.reset();

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    form.WMDropFiles({QUrl::fromLocalFile(folder.Write("b", small_)), QUrl::fromLocalFile(folder.Path("missing"))});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(States(form), AfterRun);
    QCOMPARE(form.PrBar_Total->value(), 100);
    QCOMPARE(form.RichEdit1->CopyText().count(QStringLiteral("MD5     ：")), qsizetype(2));
}

QTEST_MAIN(TaskbarProgressTest)
#include "taskbar_progress_test.moc"
