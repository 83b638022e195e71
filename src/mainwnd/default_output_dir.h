// The output folder in force before the user picks one: the root of the user's main drive on
// Windows ("C:\"); elsewhere the user's own place for pictures (the Pictures folder of the
// desktop's user directories) when it exists, else the home folder.
#pragma once

#include <string>

// In the local 8-bit encoding of file names, as m_szOutputDir holds it.
std::string DefaultOutputDir();
