// The floor of the first-window benchmark (bench_first_window): a plain Qt Widgets window of the
// main window's size with a few controls, linked with nothing but Qt Widgets. The benchmark
// preloads its paint probe into it, as into the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* centre = new QWidget(&window);
    auto* layout = new QVBoxLayout(centre);
    layout->addWidget(new QLabel(QStringLiteral("plain window"), centre));
    layout->addWidget(new QPushButton(QStringLiteral("button"), centre));
    window.setCentralWidget(centre);
    window.resize(753, 605);
    window.show();
    return QApplication::exec();
}
