// What the benchmarks that drive the main dialog headless share: prompts answered by nobody,
// and the dialog's settings in a folder of the benchmark's own.
#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/prompts/prompts.h"

namespace bench {

// Answers every prompt with nobody there: OK, cancelled dialogs, no folder; counts them, so a
// run that showed a message is reported.
class NoPrompts : public platform::PromptsSeam {
public:
    int MessageBox(const QString&, const QString& text, const QString& detail, unsigned) override
    {
        std::fprintf(stderr, "# message: %s%s%s\n", text.toLocal8Bit().constData(),
                     detail.isEmpty() ? "" : " ", detail.toLocal8Bit().constData());
        ++messages;
        return platform::IDOK;
    }
    platform::FileDialogResult FileDialog(const platform::FileDialogRequest&) override { return {}; }
    QString BrowseForFolder(const QString&) override { return {}; }
    int messages = 0;
};

// Settings and runtime files under `work`, so that the user's are never touched. Call before
// the QApplication is made.
inline void UseOwnSettings(const std::string& work)
{
    namespace fs = std::filesystem;
    const std::string config = work + "/dialog-config";
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string runtime = work + "/dialog-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
}

}  // namespace bench
