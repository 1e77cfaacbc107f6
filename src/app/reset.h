// "Reset to Defaults": after confirmation, forget every stored setting and
// start the program afresh.
#pragma once

#include <functional>

class QWidget;

// Returns true when the user said Yes: settings.ini is deleted, a new copy
// of the program is started without arguments and quit() ends this one.
bool ResetToDefaults(QWidget* parent, const std::function<void()>& quit);
