// The least a Qt Widgets program shows: a main window of the editor's size with a label and a
// status-bar text. The baseline of the editor's start.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare window");
  window.setCentralWidget(new QLabel("A label"));
  window.statusBar()->showMessage("A status-bar text");
  window.resize(717, 512);
  window.show();
  return QApplication::exec();
}
