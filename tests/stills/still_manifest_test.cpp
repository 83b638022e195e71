// The manifest: rows read back from CSV and JSON Lines (parsed here, independently of the
// writer), odd file names quoted and escaped, a new run emptying the old manifest, failing
// writes reported, and a run killed while appending leaving whole rows only; why each still was
// chosen and its score after the earlier columns.
#include "stills/still_manifest.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using stills::ManifestRow;
using stills::StillDamage;
using stills::StillManifest;
using stills::StillReason;

// RFC 4180 records, each ended by '\n'; nothing when the text is not made of whole records.
std::optional<std::vector<std::vector<std::string>>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',' || c == '\n') {
            record.push_back(field);
            field.clear();
            wasQuoted = false;
            if (c == '\n') {
                records.push_back(record);
                record.clear();
            }
        } else if (wasQuoted) {
            return std::nullopt;  // text after a closing quote
        } else {
            field += c;
        }
    }
    if (quoted || !field.empty() || !record.empty())
        return std::nullopt;
    return records;
}

// A JSON value of a flat object: the text of a number, a string (unescaped), true, false or null.
struct JsonValue {
    enum Kind { Number, String, Literal } kind;
    std::string text;
    bool operator==(const JsonValue&) const = default;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    std::optional<std::map<std::string, JsonValue>> Object()
    {
        std::map<std::string, JsonValue> members;
        if (!Take('{'))
            return std::nullopt;
        do {
            std::optional<std::string> key = String();
            if (!key || !Take(':'))
                return std::nullopt;
            std::optional<JsonValue> value = Value();
            if (!value)
                return std::nullopt;
            members.emplace(*key, *value);
        } while (Take(','));
        if (!Take('}') || m_at != m_text.size())
            return std::nullopt;
        return members;
    }

private:
    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::optional<JsonValue> Value()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            std::optional<std::string> s = String();
            return s ? std::optional<JsonValue>({JsonValue::String, *s}) : std::nullopt;
        }
        for (const char* literal : {"true", "false", "null"}) {
            if (m_text.substr(m_at).starts_with(literal)) {
                m_at += std::string_view(literal).size();
                return JsonValue{JsonValue::Literal, literal};
            }
        }
        const size_t end = m_text.find_first_not_of("-0123456789.eE+", m_at);
        if (end == m_at || end == std::string_view::npos)
            return std::nullopt;
        const std::string number(m_text.substr(m_at, end - m_at));
        m_at = end;
        return JsonValue{JsonValue::Number, number};
    }

    std::optional<std::string> String()
    {
        if (!Take('"'))
            return std::nullopt;
        std::string s;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return s;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;  // JSON strings hold no raw control characters
            if (c != '\\') {
                s += c;
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            const char e = m_text[m_at++];
            const std::map<char, char> simple = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'},
                                                 {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
            if (simple.contains(e)) {
                s += simple.at(e);
            } else if (e == 'u' && m_at + 4 <= m_text.size()) {
                const unsigned code = std::stoul(std::string(m_text.substr(m_at, 4)), nullptr, 16);
                m_at += 4;
                if (code >= 0x80)
                    return std::nullopt;  // the writer escapes control characters only
                s += static_cast<char>(code);
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text ends in a part of a line";
    return lines;
}

// Odd names among plain ones: a comma, a quote, a newline, a control character, a backslash,
// UTF-8; scores of none, plain, large, small and not a number.
const std::vector<ManifestRow>& Rows()
{
    static const double kNaN = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<ManifestRow> rows = {
        {10, "/out/00,00,00,10.png", 2, 5, true, StillDamage::Clean, 12345, StillReason::Every, std::nullopt},
        {11, "plain.png", 11, 25, false, StillDamage::Concealed, 0, StillReason::Listed, 0.25},
        {12, "say \"cheese\".tif", 1001, 30000, false, StillDamage::Repeated, 1, StillReason::Listed, 1234.5},
        {13, "line\nbreak\r.tif", 301, 25, false, StillDamage::Unknown, 18446744073709551615u, StillReason::Every, 1e-7},
        {14, "été\x01 back\\slash.jpg", 0, 1, true, StillDamage::Clean, 7, StillReason::Listed, kNaN},
    };
    return rows;
}

TEST(StillManifest, CsvRowsReadBackAsEachIsAppended)
{
    const std::string path = fixtures::ScratchDir() + "/stills.csv";
    std::string error;
    const auto manifest = StillManifest::Open(path, error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(manifest->Format(), stills::ManifestFormat::Csv);
    EXPECT_EQ(fixtures::ReadFile(path), "frame,file,time,keyframe,damage,bytes,reason,score\n");

    for (size_t i = 0; i < Rows().size(); ++i) {
        ASSERT_TRUE(manifest->Append(Rows()[i], error)) << error;
        const auto records = ParseCsv(fixtures::ReadFile(path));  // in the file already
        ASSERT_TRUE(records.has_value());
        ASSERT_EQ(records->size(), i + 2);
    }
    EXPECT_TRUE(manifest->Close(error)) << error;

    const std::string text = fixtures::ReadFile(path);
    EXPECT_TRUE(text.find("\n10,\"00,00,00,10.png\",0.400000,yes,clean,12345,every,\n"
                          "11,plain.png,0.440000,no,concealed,0,listed,0.25\n") != std::string::npos)
        << text;
    const std::vector<std::vector<std::string>> expected = {
        {"frame", "file", "time", "keyframe", "damage", "bytes", "reason", "score"},
        {"10", "00,00,00,10.png", "0.400000", "yes", "clean", "12345", "every", ""},
        {"11", "plain.png", "0.440000", "no", "concealed", "0", "listed", "0.25"},
        {"12", "say \"cheese\".tif", "0.033367", "no", "repeated", "1", "listed", "1234.5"},
        {"13", "line\nbreak\r.tif", "12.040000", "no", "", "18446744073709551615", "every", "1e-07"},
        {"14", "été\x01 back\\slash.jpg", "0.000000", "yes", "clean", "7", "listed", ""},
    };
    EXPECT_EQ(ParseCsv(text), expected);
}

TEST(StillManifest, JsonLinesReadBack)
{
    const std::string path = fixtures::ScratchDir() + "/stills.JSONL";
    std::string error;
    auto manifest = StillManifest::Open(path, error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(manifest->Format(), stills::ManifestFormat::JsonLines);
    EXPECT_EQ(fixtures::ReadFile(path), "");  // no header
    for (const ManifestRow& row : Rows())
        ASSERT_TRUE(manifest->Append(row, error)) << error;
    manifest.reset();  // closed by its destructor

    const std::vector<std::string> lines = Lines(fixtures::ReadFile(path));
    ASSERT_EQ(lines.size(), Rows().size());
    EXPECT_EQ(lines[0], R"({"frame":10,"file":"00,00,00,10.png","time":0.4,"keyframe":true,"damage":"clean",)"
                        R"("bytes":12345,"reason":"every","score":null})");
    EXPECT_EQ(lines[4], "{\"frame\":14,\"file\":\"été\\u0001 back\\\\slash.jpg\",\"time\":0,\"keyframe\":true,"
                        "\"damage\":\"clean\",\"bytes\":7,\"reason\":\"listed\",\"score\":null}");
    const JsonValue none{JsonValue::Literal, "null"};
    const struct { const char* frame; const char* file; const char* time; const char* keyframe;
                   JsonValue damage; const char* bytes; const char* reason; JsonValue score; } expected[] = {
        {"10", "00,00,00,10.png", "0.4", "true", {JsonValue::String, "clean"}, "12345", "every", none},
        {"11", "plain.png", "0.44", "false", {JsonValue::String, "concealed"}, "0", "listed", {JsonValue::Number, "0.25"}},
        {"12", "say \"cheese\".tif", "0.033367", "false", {JsonValue::String, "repeated"}, "1", "listed",
         {JsonValue::Number, "1234.5"}},
        {"13", "line\nbreak\r.tif", "12.04", "false", none, "18446744073709551615", "every", {JsonValue::Number, "1e-07"}},
        {"14", "été\x01 back\\slash.jpg", "0", "true", {JsonValue::String, "clean"}, "7", "listed", none},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto object = JsonReader(lines[i]).Object();
        ASSERT_TRUE(object.has_value());
        ASSERT_EQ(object->size(), 8u);
        EXPECT_EQ(object->at("frame"), (JsonValue{JsonValue::Number, expected[i].frame}));
        EXPECT_EQ(object->at("file"), (JsonValue{JsonValue::String, expected[i].file}));
        EXPECT_EQ(object->at("time"), (JsonValue{JsonValue::Number, expected[i].time}));
        EXPECT_EQ(object->at("keyframe"), (JsonValue{JsonValue::Literal, expected[i].keyframe}));
        EXPECT_EQ(object->at("damage"), expected[i].damage);
        EXPECT_EQ(object->at("bytes"), (JsonValue{JsonValue::Number, expected[i].bytes}));
        EXPECT_EQ(object->at("reason"), (JsonValue{JsonValue::String, expected[i].reason}));
        EXPECT_EQ(object->at("score"), expected[i].score);
    }
}

TEST(StillManifest, ANewRunEmptiesTheOldManifest)
{
    const std::string path = fixtures::ScratchDir() + "/stills.csv";
    ASSERT_TRUE(fixtures::WriteFile(path, std::string(10000, 'x')));
    std::string error;
    auto manifest = StillManifest::Open(path, error);
    ASSERT_TRUE(manifest) << error;
    ASSERT_TRUE(manifest->Append(Rows()[1], error)) << error;
    manifest = StillManifest::Open(path, error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(fixtures::ReadFile(path), "frame,file,time,keyframe,damage,bytes,reason,score\n");
}

TEST(StillManifest, FailingWritesAreReported)
{
    std::string error;
    // The CSV header already fails on a full device.
    EXPECT_FALSE(StillManifest::Open("/dev/full", error));
    EXPECT_EQ(error, "cannot write the manifest '/dev/full': No space left on device");

    const std::string dir = fixtures::ScratchDir();
    error.clear();
    EXPECT_FALSE(StillManifest::Open(dir + "/missing/stills.csv", error));
    EXPECT_EQ(error, "cannot write the manifest '" + dir + "/missing/stills.csv': No such file or directory");

    // JSON Lines has no header: the first row is the first write.
    const std::string full = dir + "/full.jsonl";
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0) << errno;
    auto manifest = StillManifest::Open(full, error);
    ASSERT_TRUE(manifest) << error;
    error.clear();
    EXPECT_FALSE(manifest->Append(Rows()[0], error));
    EXPECT_EQ(error, "cannot write the manifest '" + full + "': No space left on device");

    EXPECT_TRUE(manifest->Close(error));
    error.clear();
    EXPECT_FALSE(manifest->Append(Rows()[0], error));
    EXPECT_EQ(error, "cannot write the manifest '" + full + "': Bad file descriptor");
}

// A file size limit lets a row's write go part of the way, then fails it (as a full disk
// does): the part written is taken off again and the file ends with the row before.
TEST(StillManifest, ARowCutShortIsTakenOffAgain)
{
    const std::string path = fixtures::ScratchDir() + "/limited.csv";
    const std::string first = stills::ManifestLine(stills::ManifestFormat::Csv, Rows()[0]);
    const std::string second = stills::ManifestLine(stills::ManifestFormat::Csv, Rows()[1]);
    const size_t limit = std::string_view(stills::kManifestCsvHeader).size() + first.size() + second.size() / 2;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the limit stays with the child
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        std::string error;
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(2);
        const auto manifest = StillManifest::Open(path, error);
        if (!manifest || !manifest->Append(Rows()[0], error))
            ::_exit(3);
        if (manifest->Append(Rows()[1], error))
            ::_exit(4);
        ::_exit(error == "cannot write the manifest '" + path + "': File too large" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fixtures::ReadFile(path), stills::kManifestCsvHeader + first);
}

// Rows of differing lengths, so a row cut anywhere shows.
ManifestRow NumberedRow(uint32_t i)
{
    return {i, std::to_string(i) + std::string(i % 97, 'n') + ",x.png", i, 25, i % 12 == 0, StillDamage::Clean,
            i * 1000u, i % 2 ? StillReason::Listed : StillReason::Every, std::nullopt};
}

uint64_t FileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A child appends rows as fast as it can and is killed with SIGKILL once the file has grown
// past a mark, at whatever point of its work it has reached: the file holds the rows from the
// first on, each whole, in order. A kill that lands inside a row's write can cut that row
// where the kernel splits the write, at a page boundary, and nowhere else: the file then ends
// in the start of the next row and no newline. Several kills a format, at other marks.
TEST(StillManifest, AKilledRunLeavesWholeRowsAndAtMostACutLastRow)
{
    for (const char* name : {"killed.csv", "killed.jsonl"}) {
        for (const uint64_t mark : {20000u, 50000u, 90000u, 150000u}) {
            SCOPED_TRACE(std::string(name) + " killed past " + std::to_string(mark) + " bytes");
            const std::string path = fixtures::ScratchDir() + "/" + name;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::string error;
                const auto manifest = StillManifest::Open(path, error);
                if (!manifest)
                    ::_exit(2);
                for (uint32_t i = 0; i < 200000; ++i) {
                    if (!manifest->Append(NumberedRow(i), error))
                        ::_exit(3);
                }
                for (;;)
                    ::pause();  // never ends of its own accord: the test sees the kill
            }
            int status = 0;
            pid_t ended = 0;
            while (FileSize(path) < mark && (ended = ::waitpid(child, &status, WNOHANG)) == 0)
                ::usleep(50);
            ::kill(child, SIGKILL);
            if (ended == 0) {
                ASSERT_EQ(::waitpid(child, &status, 0), child);
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

            const std::string text = fixtures::ReadFile(path);
            ASSERT_GE(text.size(), mark);
            const stills::ManifestFormat format = stills::ManifestFormatOf(path);
            const size_t headerLines = format == stills::ManifestFormat::Csv ? 1 : 0;
            const std::string whole = text.substr(0, text.rfind('\n') + 1);
            const std::string cut = text.substr(whole.size());
            const size_t rows = Lines(whole).size() - headerLines;
            std::string expected = format == stills::ManifestFormat::Csv ? stills::kManifestCsvHeader : "";
            for (uint32_t i = 0; i < rows; ++i)
                expected += stills::ManifestLine(format, NumberedRow(i));
            EXPECT_EQ(whole.size(), expected.size());
            EXPECT_TRUE(whole == expected) << "the rows differ from the rows appended";
            if (!cut.empty()) {
                EXPECT_EQ(text.size() % static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 0u)
                    << "a row cut off the page boundary, at " << text.size();
                EXPECT_TRUE(stills::ManifestLine(format, NumberedRow(static_cast<uint32_t>(rows))).starts_with(cut))
                    << cut;
            }
        }
    }
}

}  // namespace
