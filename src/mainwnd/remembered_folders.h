// The folders the window remembers from one run to the next, kept in the per-user settings
// beside the agreement marker: the output folder last picked, and the folder of the file last
// opened (where the Open dialog starts). A folder that has gone is forgotten quietly, and a
// store that cannot be written loses only the memory.
#pragma once

#include <QString>

#include <string>

// The output folder last picked when it still is a folder this user may write into, else
// DefaultOutputDir(). In the local 8-bit encoding of file names, as m_szOutputDir holds it.
std::string RememberedOutputDir();
void RememberOutputDir(const std::string& folder);

// The folder of the file last opened, or empty when none is stored or it is no folder now.
QString RememberedOpenFolder();
void RememberOpenFolder(const QString& folder);
