// The engine's floor: the least a Qt WebEngine program does to show one page in a maximized
// window, with no attribute or setting of its own (the engine sets AA_ShareOpenGLContexts itself
// while QApplication is built). The start-up benchmark sets the program's figures beside it.

#include <QApplication>
#include <QMainWindow>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    QMainWindow window;
    auto* view = new QWebEngineView(&window);
    window.setCentralWidget(view);
    view->load(QUrl(QString::fromLocal8Bit(argv[1])));
    window.showMaximized();
    return application.exec();
}
