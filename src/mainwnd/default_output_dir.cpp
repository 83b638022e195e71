#include "mainwnd/default_output_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

std::string DefaultOutputDir()
{
#ifdef Q_OS_WIN
    return "C:\\";
#else
    // A folder named "C:\" means nothing here: the home folder is this system's root of the
    // user's own files, and Pictures within it the usual place for stills.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder =
        !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    return QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
#endif
}
