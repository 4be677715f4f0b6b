// An assistive technology's view of a running program, over the real AT-SPI
// bus of the session: what a screen reader would be told.
// Usage:
//   atspi_probe tree PID              one line per object, indented by depth:
//                                     role "name" and the states checked, focused, disabled
//   atspi_probe text PID NAME         the whole text of the object called NAME
//   atspi_probe selection PID NAME    "caret C", then "selection START END" per selection
//   atspi_probe focus PID SECONDS      prints "ready", then role "name" of each object that takes
//                                     the focus, until a menu item does or time is up
//   atspi_probe action PID NAME ACTION
//                                     does the action of that name (as GetName gives it) of NAME
//   atspi_probe watch PID NAME SECONDS
//                                     prints "ready", then each text change of NAME as
//                                     "insert|delete OFFSET LENGTH", until one arrives or time is up
// Waits up to ten seconds for the program to show on the bus; exit status 1 on failure.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// A bus name with an object path: the pair is needed to address an object, since a path means
// something only within its own service. Child lists arrive as such pairs, and every later call
// goes back out to one.
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};

}  // namespace

// The macro specialises a Qt template in the global namespace, so the unnamed namespace is closed
// before it and opened again after.
Q_DECLARE_METATYPE(AccessibleRef)

namespace {

// No call here sends a reference, yet QtDBus needs this operator to register the type: it works
// out the D-Bus signature, a structure of string and object path, by writing one. The fields must
// go in the same order as they are read below.
QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleRef& ref) {
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

// Qt's reader for lists calls this once per element, which is how Children() fills its list.
const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleRef& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
// These are bit numbers, not masks; HasState() turns them into a word and a bit.
constexpr int kStateChecked = 4, kStateEnabled = 8, kStateFocused = 12;

// Since this never returns, Application(), Find() and DoAction() can end in it without a value to
// return.
[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "atspi_probe: %s\n", qPrintable(message));
    std::exit(1);
}

// The flush matters when stdout is a pipe, which is otherwise buffered in blocks: a script waiting
// for "ready" must see it before the event loop starts, not when the program ends.
void Print(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class AtspiProbe {
public:
    AtspiProbe() : bus_(Connect()) {}

    // Blocks for at most five seconds. An error reply, a timeout included, ends the whole program,
    // so callers use the result without checking for failure.
    QList<QVariant> Call(const AccessibleRef& ref, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus_.call(message, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) Fail(method + QStringLiteral(": ") + reply.errorMessage());
        return reply.arguments();
    }

    QVariant Property(const AccessibleRef& ref, const QString& interface, const QString& name) const {
        const QList<QVariant> reply = Call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                           {interface, name});
        // Get wraps its answer in a D-Bus variant, so there are two layers to open: the reply's
        // first argument, then the value inside it. An empty reply gives an invalid QVariant,
        // which reads as an empty string or 0.
        return reply.value(0).value<QDBusVariant>().variant();
    }

    QList<AccessibleRef> Children(const AccessibleRef& ref) const {
        QList<AccessibleRef> children;
        // QtDBus leaves an array of structures undecoded as a QDBusArgument; streaming it out is
        // what decodes it.
        Call(ref, kAccessible, QStringLiteral("GetChildren")).value(0).value<QDBusArgument>() >> children;
        return children;
    }

    QString Name(const AccessibleRef& ref) const { return Property(ref, kAccessible, QStringLiteral("Name")).toString(); }
    QString Role(const AccessibleRef& ref) const { return Call(ref, kAccessible, QStringLiteral("GetRoleName")).value(0).toString(); }
    bool HasState(const AccessibleRef& ref, int state) const {
        QList<uint> words;
        Call(ref, kAccessible, QStringLiteral("GetState")).value(0).value<QDBusArgument>() >> words;
        // The states come as an array of 32-bit words, lowest bits first: state 12 is bit 12 of
        // word 0, and state 35 would be bit 3 of word 1. A state beyond the words sent counts as
        // not set, and the size test must come first to keep the index in range.
        return state / 32 < words.size() && (words[state / 32] >> (state % 32)) & 1;
    }

    // The program's root object, once it has registered with the bus.
    AccessibleRef Application(qint64 pid) const {
        const AccessibleRef desktop{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/accessible/root")};
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // The registry's root has the running programs as its children. They are matched by
            // the process that owns their bus name, as the bus itself reports it, so two programs
            // with the same title are not confused.
            for (const AccessibleRef& application : Children(desktop))
                if (bus_.interface()->servicePid(application.service).value() == pid) return application;
            QThread::msleep(100);
        }
        Fail(QStringLiteral("program %1 never registered on the accessibility bus").arg(pid));
    }

    // Depth first, each object before its children, which is the order the indented tree output
    // relies on. It ends only because child links form a tree; visited objects are not remembered.
    void Walk(const AccessibleRef& ref, int depth, const std::function<void(const AccessibleRef&, int)>& visit) const {
        visit(ref, depth);
        for (const AccessibleRef& child : Children(ref)) Walk(child, depth + 1, visit);
    }

    AccessibleRef Find(const AccessibleRef& root, const QString& name) const {
        std::optional<AccessibleRef> found;
        Walk(root, 0, [&](const AccessibleRef& ref, int) {
            // The first match in walk order wins when several objects share a name. The walk goes
            // on to its end, but once something is found no further names are asked for.
            if (!found && Name(ref) == name) found = ref;
        });
        if (!found) Fail(QStringLiteral("no object called \"%1\"").arg(name));
        return *found;
    }

    void RegisterForTextChanges() const { RegisterFor(QStringLiteral("object:text-changed")); }

    // Listening on the bus only delivers signals that are sent; this call tells the registry that
    // someone wants the event, so that programs send it. Both are needed.
    void RegisterFor(const QString& event) const {
        const AccessibleRef registry{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/registry")};
        Call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
             {event, QStringList(), QString()});
    }

    QDBusConnection& Bus() { return bus_; }

private:
    // The accessibility bus is a bus of its own; the session bus tells where.
    static QDBusConnection Connect() {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (reply.type() != QDBusMessage::ReplyMessage) Fail(QStringLiteral("no accessibility bus: ") + reply.errorMessage());
        // Qt keeps the connection under the name given here, and QDBusConnection objects are
        // handles to it, so returning one by value does not open a second connection.
        QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().value(0).toString(), QStringLiteral("a11y"));
        if (!bus.isConnected()) Fail(QStringLiteral("cannot connect to the accessibility bus"));
        return bus;
    }

    QDBusConnection bus_;
};

class TextChangeWatcher : public QObject {
    Q_OBJECT
public slots:
    void TextChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        const QString kind = arguments.value(0).toString();
        // Only the part before the first colon is printed: "insert:system" becomes "insert", and a
        // kind without a colon stays whole. The two numbers are the offset and the length.
        Print(QStringLiteral("%1 %2 %3").arg(kind.section(u':', 0, 0)).arg(arguments.value(1).toInt()).arg(arguments.value(2).toInt()));
        QCoreApplication::exit(0);
    }
};

class FocusWatcher : public QObject {
    Q_OBJECT
public:
    explicit FocusWatcher(AtspiProbe& probe) : probe_(probe) {}

public slots:
    void StateChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // The signal also reports other states, and the loss of focus with a 0; only a gain of
        // focus passes.
        if (arguments.value(0).toString() != QLatin1String("focused") || arguments.value(1).toInt() != 1) return;
        // The signal comes from the object itself, so its sender and path make the reference to
        // ask for role and name.
        const AccessibleRef object{message.service(), QDBusObjectPath(message.path())};
        const QString role = probe_.Role(object);
        Print(role + QStringLiteral(" \"") + probe_.Name(object) + u'"');
        if (role == QLatin1String("menu item")) QCoreApplication::exit(0);
    }

private:
    AtspiProbe& probe_;
};

int WatchFocus(AtspiProbe& probe, const AccessibleRef& application, int seconds) {
    FocusWatcher watcher(probe);
    // The null path matches every object of the program, as the focus may land anywhere; Watch()
    // gives its target's path instead.
    if (!probe.Bus().connect(application.service, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                             QStringLiteral("StateChanged"), &watcher, SLOT(StateChanged(QDBusMessage))))
        Fail(QStringLiteral("cannot listen for focus changes"));
    // Registered after the slot is connected and before "ready" is printed, so whoever acts on
    // "ready" cannot cause an event that goes unheard.
    probe.RegisterFor(QStringLiteral("object:state-changed:focused"));
    Print(QStringLiteral("ready"));
    // Running out of time gives status 1, even if other objects have taken the focus and been
    // printed.
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

int DoAction(AtspiProbe& probe, const AccessibleRef& target, const QString& action) {
    const QString kAction = QStringLiteral("org.a11y.atspi.Action");
    const int count = probe.Property(target, kAction, QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i) {
        // Actions are performed by index, so the name is looked up first; the first action with
        // that name is used.
        if (probe.Call(target, kAction, QStringLiteral("GetName"), {i}).value(0).toString() != action) continue;
        probe.Call(target, kAction, QStringLiteral("DoAction"), {i});
        return 0;
    }
    Fail(QStringLiteral("no action called ") + action);
}

int Watch(AtspiProbe& probe, const AccessibleRef& target, int seconds) {
    TextChangeWatcher watcher;
    if (!probe.Bus().connect(target.service, target.path.path(), QStringLiteral("org.a11y.atspi.Event.Object"),
                             QStringLiteral("TextChanged"), &watcher, SLOT(TextChanged(QDBusMessage))))
        Fail(QStringLiteral("cannot listen for text changes"));
    probe.RegisterForTextChanges();
    Print(QStringLiteral("ready"));
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<AccessibleRef>();
    qDBusRegisterMetaType<QList<AccessibleRef>>();
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) Fail(QStringLiteral("usage: atspi_probe tree|text|selection|watch|focus|action PID [NAME] [SECONDS|ACTION]"));
    const QString command = arguments[1];
    AtspiProbe probe;
    const AccessibleRef root = probe.Application(arguments[2].toLongLong());
    if (command == QLatin1String("tree")) {
        probe.Walk(root, 0, [&](const AccessibleRef& ref, int depth) {
            QString line = QString(depth * 2, u' ') + probe.Role(ref) + QStringLiteral(" \"") + probe.Name(ref) + u'"';
            if (probe.HasState(ref, kStateChecked)) line += QStringLiteral(" checked");
            if (probe.HasState(ref, kStateFocused)) line += QStringLiteral(" focused");
            if (!probe.HasState(ref, kStateEnabled)) line += QStringLiteral(" disabled");
            Print(line);
        });
        return 0;
    }
    // Handled before the name lookup, because the fourth argument is a number of seconds here, not
    // an object's name.
    if (command == QLatin1String("focus") && arguments.size() >= 4) return WatchFocus(probe, root, arguments[3].toInt());
    if (arguments.size() < 4) Fail(QStringLiteral("NAME missing"));
    const AccessibleRef target = probe.Find(root, arguments[3]);
    if (command == QLatin1String("text")) {
        // An end offset of -1 asks for the text up to its end.
        const QString text = probe.Call(target, kText, QStringLiteral("GetText"), {0, -1}).value(0).toString();
        // Written without Print() so that no line feed is added to the object's own text.
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    if (command == QLatin1String("selection")) {
        Print(QStringLiteral("caret %1").arg(probe.Property(target, kText, QStringLiteral("CaretOffset")).toInt()));
        const int count = probe.Call(target, kText, QStringLiteral("GetNSelections")).value(0).toInt();
        for (int i = 0; i < count; ++i) {
            // GetSelection answers with two separate values, start and end, so the reply list
            // itself is the range.
            const QList<QVariant> range = probe.Call(target, kText, QStringLiteral("GetSelection"), {i});
            Print(QStringLiteral("selection %1 %2").arg(range.value(0).toInt()).arg(range.value(1).toInt()));
        }
        return 0;
    }
    if (command == QLatin1String("action") && arguments.size() >= 5) return DoAction(probe, target, arguments[4]);
    if (command == QLatin1String("watch") && arguments.size() >= 5) return Watch(probe, target, arguments[4].toInt());
    Fail(QStringLiteral("unknown command ") + command);
}

#include "atspi_probe.moc"
