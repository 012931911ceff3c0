#pragma once
// Per-user folders of the program, after the XDG base directories (HOME redirects them).
#include <QString>

namespace Paths {
QString userConfigFolder();    // where the user's store and the instance lock live
QString userDataFolder();      // $XDG_DATA_HOME/Ostraline/ZARP Plug-in
QString documentsLogFolder();  // the documents folder + "/ZARP Plug-in"
QString instanceLockFile();
}
