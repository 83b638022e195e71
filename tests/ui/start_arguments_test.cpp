// The dialog program's command line: at most one file, no options of its own.
#include <gtest/gtest.h>

#include "app/start_arguments.h"

namespace {

TEST(StartArguments, OneFileIsTakenAndAnythingElseIsNamedAndDropped)
{
    const struct {
        QStringList arguments;
        QString file;
        QString complaint;  // empty: taken
    } cases[] = {
        {{}, "", ""},
        {{"take.avi"}, "take.avi", ""},
        {{"/videos/a b,c.avi"}, "/videos/a b,c.avi", ""},
        {{"-"}, "-", ""},                      // a file named "-"
        {{"--", "-x.avi"}, "-x.avi", ""},      // after "--" nothing is an option
        {{"--", "--"}, "--", ""},
        {{"a.avi", "b.avi"}, "", "2 files given, it opens one"},
        {{"--", "a.avi", "b.avi", "c.avi"}, "", "3 files given, it opens one"},
        {{"--help"}, "", "unknown option '--help'"},
        {{"take.avi", "-v"}, "", "unknown option '-v'"},
        {{"-v", "take.avi"}, "", "unknown option '-v'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartArguments parsed = ParseStartArguments(c.arguments);
        EXPECT_EQ(parsed.file, c.file);
        EXPECT_EQ(parsed.complaint, c.complaint);
    }
}

}  // namespace
