// Saves a picture of one X window, as the X server shows it.
// Usage: window_grab WINDOW_ID FILE.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_grab WINDOW_ID FILE.png\n");
        return 2;
    }
    const WId window = WId(std::strtoull(argv[1], nullptr, 0));
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "window_grab: cannot grab window %s into %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
