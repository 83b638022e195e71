/*
 * Reads and writes the two remembered folders as strings under the program's name in the per-user
 * profile. Each read checks that the stored path is still an absolute, existing folder and falls
 * back when it is not.
 */
#include "mainwnd/remembered_folders.h"

#include <QFile>
#include <QFileInfo>

#include "mainwnd/default_output_dir.h"
#include "platform/profile/profile.h"
#include "string_table.h"

namespace {

QString Section() { return QString::fromLatin1(PROGRAM_NAME); }
const QString kOutputEntry = QStringLiteral("OutputDir");
const QString kOpenEntry = QStringLiteral("OpenDir");

QString Stored(const QString& entry)
{
    return platform::GetProfileString(Section(), entry, QString());
}

}  // namespace

std::string RememberedOutputDir()
{
    const QString folder = Stored(kOutputEntry);
    const QFileInfo info(folder);
    // Stills go in with new names: the folder must take new entries.
    if (!folder.isEmpty() && info.isAbsolute() && info.isDir() && info.isWritable() &&
        info.isExecutable())
        return QFile::encodeName(folder).toStdString();
    // An empty, relative, vanished or unwritable stored folder falls back to the default output
    // folder.
    return DefaultOutputDir();
}

void RememberOutputDir(const std::string& folder)
{
    platform::WriteProfileString(Section(), kOutputEntry, QFile::decodeName(folder.c_str()));
}

QString RememberedOpenFolder()
{
    const QString folder = Stored(kOpenEntry);
    const QFileInfo info(folder);
    // Unlike the output folder, only being an absolute existing folder is required, not write
    // access.
    return !folder.isEmpty() && info.isAbsolute() && info.isDir() ? folder : QString();
}

void RememberOpenFolder(const QString& folder)
{
    platform::WriteProfileString(Section(), kOpenEntry, folder);
}
