// The dialog program's own command line, after QApplication has taken its standard options:
// at most one file to open at the start.
#pragma once

#include <QString>
#include <QStringList>

struct StartArguments {
    QString file;       // the file to open once the dialog shows; empty: none
    QString complaint;  // why the arguments were not taken (the dialog then starts without a
                        // file); empty when they were
};

// `arguments` without the program's own name. "--" ends the options, so a file named like
// one can be given after it; a lone "-" is a file name.
StartArguments ParseStartArguments(const QStringList& arguments);
