#pragma once
// Pictures of the relay's windows for the documentation: the main window with a
// session's trace, the send question with two recipients, the countdown, the notice,
// the settings dialog, the contacts manager, the certificate chooser and the update download.
#include <QString>

class MainWindow;
class Trace;

// Saves the PNG files into the folder; 0 when all were written.
int fotografar(MainWindow& window, Trace& trace, const QString& folder);
