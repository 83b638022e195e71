// The manifest of a run: one row a still, in frame order, appended as each still is completed
// (after its file has its final name). CSV, or JSON Lines when the manifest's name ends in
// ".jsonl". Every row goes to the file in one write of its own, nothing held back in memory,
// so a run that dies between rows leaves whole rows only. A kill that lands inside a row's
// write can leave that row cut where the kernel splits the write (at a page boundary); every
// row ends with a newline, so a manifest that does not end with one ends in a cut row, which
// a reader drops. Plain C++ and POSIX.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stills {

// What decoding made of a still's frame; Unknown for a still kept from an earlier run.
enum class StillDamage : uint8_t { Unknown, Clean, Concealed, Repeated };

// Why a still was chosen: as every N-th frame of the range ("every"; every frame by default), as
// a frame of a list of frames or times ("listed"), as a keyframe ("keyframe"), or by a choice
// that measures the pictures, with the measure as the still's score: the first frame of a shot
// ("scene", the shot difference from the frame before), the sharpest of its stretch
// ("sharpest", its sharpness). Left out of near-duplicates, a still keeps the reason it was
// chosen for, its score the difference from the still before where the choice has none.
enum class StillReason : uint8_t { Every, Listed, Keyframe, Scene, Sharpest };

// The reason's word in the manifest and in convert --list: "every", "listed", "keyframe",
// "scene" (the first frame of a shot), "sharpest" (the sharpest of its stretch).
const char* ReasonText(StillReason reason);
// The reason of a word ReasonText gives; nothing for another.
std::optional<StillReason> ReasonOfText(std::string_view text);

struct ManifestRow {
    uint32_t frame = 0;        // the frame's index in the stream
    std::string file;          // the still's file name; a folder before it is left out
    int64_t timeNum = 0;       // presentation time: timeNum / timeDen seconds (timeDen > 0)
    uint64_t timeDen = 1;
    std::optional<bool> keyframe;  // unknown for a still kept from an earlier run, not decoded
    StillDamage damage = StillDamage::Unknown;
    uint64_t bytes = 0;        // the still's file size
    StillReason reason = StillReason::Every;
    std::optional<double> score;  // what the choice measured; none for every N-th and lists
};

enum class ManifestFormat : uint8_t { Csv, JsonLines };

// JsonLines when `path` ends in ".jsonl" (any case), Csv otherwise.
ManifestFormat ManifestFormatOf(const std::string& path);

// The first line of a CSV manifest: "frame,file,time,keyframe,damage,bytes,reason,score\n" (the
// columns a reader of earlier manifests knows first, the later ones after them).
extern const char kManifestCsvHeader[];

// One row as its line, newline included. CSV: the file name quoted (RFC 4180) when it holds a
// comma, quote, CR or LF (timecode names always do), the time with six decimals, "yes"/"no",
// the damage empty when unknown, the score as the shortest decimal that reads back as the same
// double, empty where there is none. JSON Lines: one object, the time the same six decimals with
// trailing zeros dropped, the damage and the score null where unknown or none, the file name
// escaped (quote, backslash, control characters as \u00XX; other bytes, UTF-8 among them, as
// they are).
std::string ManifestLine(ManifestFormat format, const ManifestRow& row);

// A score as the manifest writes it: the shortest decimal that reads back as the same double
// ("0.25", "1234.5", "1e-07"); "" for none, an infinity or NaN.
std::string ScoreText(const std::optional<double>& score);

// The manifest file of a run. Append from one thread at a time.
class StillManifest {
    struct Key {  // only Open makes one
        explicit Key() = default;
    };

public:
    // Creates `path` or empties it (a new run writes a new manifest) and writes the CSV
    // header; nothing and `error` set when that fails: "cannot write the manifest 'PATH': REASON".
    static std::unique_ptr<StillManifest> Open(const std::string& path, std::string& error);
    ~StillManifest();  // closes the file; use Close to hear of a failure
    StillManifest(const StillManifest&) = delete;
    StillManifest& operator=(const StillManifest&) = delete;

    // Writes `row` with one write(2) at the end of the file (short writes and interruptions
    // resumed). On failure (a full disk) the part of the row written is cut off again where
    // the file allows it, and false comes back with `error` set as Open sets it.
    bool Append(const ManifestRow& row, std::string& error);
    // Closes the file now; false and `error` set when the close reports a failure. Append
    // after Close fails.
    bool Close(std::string& error);

    StillManifest(Key, int fd, std::string path, ManifestFormat format);

    ManifestFormat Format() const { return m_format; }
    const std::string& Path() const { return m_path; }

private:
    bool Write(const std::string& text, std::string& error);

    int m_fd;
    std::string m_path;
    ManifestFormat m_format;
    uint64_t m_size = 0;  // bytes written so far: whole lines only
};

}  // namespace stills
