// The reference of bench_startup: Qt's own empty main window, which says
// on stderr when it first painted, as Pxvn does when the bench asks.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::fputs("PIXVANE_FIRST_PAINT\n", stderr);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(960, 600);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
