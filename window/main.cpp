// Program entry: the application object, the one main window, the event loop.

#include "window/command_line.h"
#include "window/error_box.h"
#include "window/form_main.h"
#include "window/qt_translations.h"
#include "window/window_icon.h"

#include "platform/dbus/session_bus.h"
#include "platform/path_codec.h"
#include "quorva_version.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace quorva;

namespace {

constexpr char kUseTheConsole[] = "quorva: start it from a desktop session, or use quorva-cli PATH... in a terminal\n";

// Which display the window system would be reached at, as the user set it.
QByteArray DisplayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        if (const QByteArray value = qgetenv(name); !value.isEmpty()) return name + ('=' + value);
    return {};
}

// While the application starts: Qt's one fatal message there is that no
// platform plugin could start (no display reached, or none installed), after
// which it aborts. Quorva says so plainly and exits 1 instead; every other
// message goes where it would have gone.
QtMessageHandler qtHandler = nullptr;
void OnStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qtHandler) qtHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "quorva: no display is available: the window system cannot be reached (%s)\n%s",
                 DisplayNamed().constData(), kUseTheConsole);
    std::fflush(stderr);
    std::_Exit(1);  // the application is half made: nothing to tidy
}

// An error that escapes a handler is shown in a standard error box and the
// program goes on, instead of unwinding through Qt's event loop.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ShowErrorBox(activeWindow(), std::current_exception());
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    // Every argument is a path, taken as bytes so that names that are not UTF-8
    // survive; Qt sees none of them, so a file named like a Qt option stays a file.
    QStringList paths;
    for (int i = 1; i < argc; ++i) paths.append(quorva::PathFromBytes(QByteArray(argv[i])));
    // Answered before Qt starts, so they need no display.
    if (const auto text = InformationRequest(paths)) {
        std::fwrite(text->constData(), 1, size_t(text->size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without a platform named, Qt would look for DISPLAY or WAYLAND_DISPLAY.
    if (DisplayNamed().isEmpty()) {
        std::fprintf(stderr, "quorva: no display is available (DISPLAY and WAYLAND_DISPLAY are unset)\n%s",
                     kUseTheConsole);
        return 1;
    }
    quorva::NeverAutolaunchSessionBus();
    int qtArgc = 1;
    qtHandler = qInstallMessageHandler(OnStartupMessage);
    TApplication application(qtArgc, argv);
    qInstallMessageHandler(qtHandler);
    TApplication::setApplicationName(QStringLiteral("Quorva"));
    TApplication::setApplicationVersion(QString::fromLatin1(kQuorvaVersion));
    TApplication::setDesktopFileName(QStringLiteral("quorva"));
    TApplication::setWindowIcon(WindowIcon());
    InstallChineseQtTranslations(application);

    TFormMain formMain(paths);
    formMain.show();
    return TApplication::exec();
}
