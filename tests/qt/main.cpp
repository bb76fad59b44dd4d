// The Qt tests need the application object before any widget; they run on the offscreen
// platform unless another one is asked for.

#include <gtest/gtest.h>
#include <QApplication>
#include <QSettings>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
  // The offscreen platform on Windows reads its fonts from one folder, the system's by
  // default here. (Under wine no QT_ variable of the calling shell reaches the program.)
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
    qputenv("QT_QPA_FONTDIR", qgetenv("WINDIR") + "\\Fonts");
  }
  // Settings go where the run names the configuration folder, as they do on Linux.
  if (!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       qEnvironmentVariable("XDG_CONFIG_HOME"));
  }
#endif
  QApplication application(argc, argv);
  QApplication::setApplicationName("Fenwo v1.1");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
