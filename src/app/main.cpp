// The dialog program: one application object, one QApplication, the start-up. QApplication
// takes its standard options; what remains may name one file to open once the dialog shows.
#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "app/converter_app.h"
#include "app/start_arguments.h"
#include "platform/prompts/prompts.h"

CConverterApp theApp;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const StartArguments start = ParseStartArguments(QApplication::arguments().mid(1));
    if (!start.complaint.isEmpty()) {
        const QByteArray name = platform::ApplicationName().toLocal8Bit();
        std::fprintf(stderr, "%s: %s (usage: %s [FILE]); the dialog starts without a file\n",
                     name.constData(), start.complaint.toLocal8Bit().constData(), name.constData());
    }
    theApp.SetStartFile(start.file);
    theApp.InitInstance();
    return 0;
}
