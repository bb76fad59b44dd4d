// The editor: one window over one document, until the window closes. The program takes no
// arguments; any given are left unread.

#include <QApplication>
#include <QString>

#include "document/sprite.h"
#include "ui/form.h"
#include "ui/qt/qt_toolkit.h"

namespace {

// The document lives for the whole run, in static storage.
fenwo::document::Workspace workspace;

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(
      QString::fromUtf8(fenwo::ui::application_title.data(), fenwo::ui::application_title.size()));

  fenwo::ui::qt::QtToolkit toolkit;
  fenwo::ui::TForm1 Form1(toolkit, workspace);
  toolkit.show();
  return QApplication::exec();
}
