// Entry of the windowed program.
#include "app/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glyphora"));
  TAppForm form;
  form.show();
  return app.exec();
}
