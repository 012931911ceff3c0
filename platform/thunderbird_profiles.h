#pragma once
// The user's Thunderbird profiles, where the mail client keeps its accounts and certificates.
#include <QStringList>

// Every profile folder of profiles.ini (also under Flatpak and Snap), each once: the install's
// default first, then the one marked Default=1, then the others in file order.
QStringList perfisThunderbird();
