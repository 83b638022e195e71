#include "app/start_arguments.h"

StartArguments ParseStartArguments(const QStringList& arguments)
{
    StartArguments result;
    QStringList files;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            result.complaint = "unknown option '" + argument + "'";
            return result;
        } else {
            files << argument;
        }
    }
    if (files.size() > 1) {
        result.complaint = QString::number(files.size()) + " files given, it opens one";
        return result;
    }
    if (!files.isEmpty())
        result.file = files.front();
    return result;
}
