#include "app/vector_options_page.h"

#include "app/page_widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TVectorOptionsPage::TVectorOptionsPage(QString& lastFolder)
    : TOptionsPage("TabSheet4", lastFolder, "DestinationVector") {
  QGridLayout* form = MakeForm();
  ComboBox3 = MakeList(this, "ComboBox3", {QStringLiteral("SVG")});
  ComboBox4 = MakeList(
      this, "ComboBox4",
      {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Photo"), QStringLiteral("Poster")});
  ComboBox5 = MakeList(this, "ComboBox5",
                       {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Color Cluster"),
                        QStringLiteral("Watershed")});
  ComboBox6 =
      MakeList(this, "ComboBox6", {QStringLiteral("None"), QStringLiteral("Cutout"), QStringLiteral("Stacked")});
  ComboBox7 =
      MakeList(this, "ComboBox7",
               {QStringLiteral("None"), QStringLiteral("Pixel"), QStringLiteral("Polygon"), QStringLiteral("Spline")});
  // The tracer's lists are read by position: their items may be translated.
  for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox6, ComboBox7}) box->setProperty("translateItems", true);
  ComboBoxDestination2 = MakeDestinationBox(this, "ComboBoxDestination2");
  Button9 = MakeButton(this, "Button9", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  int r = 0;
  for (auto [label, box] : {std::pair{QStringLiteral("Output Format:"), ComboBox3},
                            {QStringLiteral("Preset:"), ComboBox4},
                            {QStringLiteral("Clustering:"), ComboBox5},
                            {QStringLiteral("Hierarchical:"), ComboBox6},
                            {QStringLiteral("Mode:"), ComboBox7}}) {
    box->setMinimumWidth(150);
    form->addWidget(MakeLabel(this, label), r, 0);
    form->addWidget(box, r, 1, Qt::AlignLeft);
    ++r;
  }
  const TFoot foot = FinishPage(form, r, ComboBoxDestination2, Button9, "Button11", "Button10");
  Button11 = foot.back;
  Button10 = foot.process;
}
