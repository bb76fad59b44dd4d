// The Qt tests need the application object before any widget; they run on the offscreen
// platform unless another one is asked for.

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Fenwo v1.1");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
