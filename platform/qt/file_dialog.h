// Open and save dialogs on Qt's own (non-native) file dialog, so they look
// and behave the same everywhere and tests can drive them.
#pragma once
#include <QStringList>

#include "platform/window.h"

namespace bas::qt {

class TestResponder;

// The platform's filter ("Text files|*.txt;*.text|All|*.*") as Qt's name
// filters ("Text files (*.txt *.text)", "All (*)"): `*.*` is every file,
// names without an extension too. A description without its pattern (an
// odd count) is dropped.
QStringList nameFilters(const QString& filter);

bool runFileDialog(FileDialogRequest& request, TestResponder& responder);

}  // namespace bas::qt
