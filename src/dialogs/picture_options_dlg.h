// CPictureOptionsDlg: how frames are made into stills (deinterlaced, square pixels, 16 bits),
// the still file's format, and which frames Start Conversion writes (every frame, every Nth,
// keyframes only, the first frame of each shot, the sharpest of every N frames). The options
// stand in groups side by side, the frames below them, each explained in a line of its own; the
// still's size for the open file follows the choices as they are made, and the frames'
// explanation the frame choice. The N box is enabled only for the choices that take N; N is
// kept whatever is chosen.
//
// A format that takes no 16 bits (JPEG) turns the 16-bit option off and greys it out while it
// is chosen; the option comes back as it was when a format that takes 16 bits is chosen again.
// HDR kept (16 bits) is greyed out among the HDR choices the same way, the default taking its
// place while such a format is chosen.
// The JPEG quality is taken only for JPEG, and kept whatever the format.
#pragma once

#include <QDialog>

#include <cstdint>

#include "convert/run_frames.h"
#include "media/picture_options.h"
#include "stills/still_format.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the dialog needs to know of the open file to say the still's size.
struct PictureFacts {
    bool open = false;
    uint32_t width = 0, height = 0;  // the stored frame size
    int codecSarNum = 0, codecSarDen = 0;  // what the decoder states (0:0 none)
    int fileSarNum = 0, fileSarDen = 0;    // what the file states (0:0 none)
    bool sourceTimecode = false;           // the file states a timecode of its own
    bool hdr = false;                      // the stream's transfer is PQ or HLG
};

class CPictureOptionsDlg : public QDialog {
    Q_OBJECT

public:
    CPictureOptionsDlg(const media::PictureOptions& options, const RunFrames& frames,
                       const stills::StillSettings& still, const PictureFacts& facts, QWidget* parent = nullptr);

    int DoModal() { return exec(); }

    // The choices, once the dialog has ended with OK.
    const media::PictureOptions& Options() const { return m_options; }
    const RunFrames& Frames() const { return m_frames; }
    const stills::StillSettings& Still() const { return m_still; }

    // The controls, for tests.
    QCheckBox* DeinterlaceBox() const { return m_deinterlace; }
    QComboBox* FieldOrderBox() const { return m_fieldOrder; }
    QCheckBox* AllFramesBox() const { return m_allFrames; }
    QCheckBox* SquarePixelsBox() const { return m_squarePixels; }
    QLineEdit* AspectEdit() const { return m_aspect; }
    QCheckBox* SixteenBitsBox() const { return m_sixteen; }
    // The frame choices, in the order of WhichFrames; N; what the choice writes.
    QComboBox* FramesBox() const { return m_framesBox; }
    QSpinBox* EveryBox() const { return m_everyBox; }
    QLabel* FramesExplanation() const { return m_framesNote; }
    QLabel* StillSizeLabel() const { return m_stillSize; }
    QComboBox* FormatBox() const { return m_format; }
    QSpinBox* QualityBox() const { return m_quality; }
    QCheckBox* ProvenanceBox() const { return m_provenance; }
    QCheckBox* SourceTimecodeBox() const { return m_sourceTimecode; }
    // The HDR choices, in the order of media::HdrMode.
    QComboBox* HdrBox() const { return m_hdr; }
    QGroupBox* PictureGroup() const { return m_pictureGroup; }
    QGroupBox* StillFileGroup() const { return m_stillFileGroup; }
    QGroupBox* HdrGroup() const { return m_hdrGroup; }
    QGroupBox* FramesGroup() const { return m_framesGroup; }

    void accept() override;

private:
    // Reads the controls; false (with `why`) when the aspect ratio typed is none.
    bool Read(media::PictureOptions& options, QString& why) const;
    stills::StillSettings ReadStill() const;
    // The format chosen in the combo box.
    const stills::StillFormat& ChosenFormat() const;
    // The controls that follow the format: the 16-bit option and the quality.
    void FollowFormat();
    void UpdateStillSize();
    // The N box and the explanation follow the frame choice.
    void FollowFrameChoice();

    QGroupBox* MakePictureGroup(const media::PictureOptions& options);
    QGroupBox* MakeStillFileGroup(const stills::StillSettings& still);
    QGroupBox* MakeHdrGroup(const media::PictureOptions& options);
    QGroupBox* MakeFramesGroup(const RunFrames& frames);

    PictureFacts m_facts;
    media::PictureOptions m_options;
    RunFrames m_frames;
    stills::StillSettings m_still;
    // The 16-bit option as the user left it, while a format that takes only 8 greys it out.
    bool m_sixteenWanted = false;
    // The HDR choice as the user left it, while a format that takes only 8 bits greys out Keep.
    media::HdrMode m_hdrWanted = media::HdrMode::Sdr;
    bool m_followingFormat = false;  // the format, not the user, changes the HDR choice
    QGroupBox* m_pictureGroup = nullptr;
    QGroupBox* m_stillFileGroup = nullptr;
    QGroupBox* m_hdrGroup = nullptr;
    QGroupBox* m_framesGroup = nullptr;
    QCheckBox* m_deinterlace = nullptr;
    QComboBox* m_fieldOrder = nullptr;
    QCheckBox* m_allFrames = nullptr;
    QCheckBox* m_squarePixels = nullptr;
    QLineEdit* m_aspect = nullptr;
    QCheckBox* m_sixteen = nullptr;
    QComboBox* m_framesBox = nullptr;
    QSpinBox* m_everyBox = nullptr;
    QLabel* m_framesNote = nullptr;
    QLabel* m_stillSize = nullptr;
    QComboBox* m_format = nullptr;
    QSpinBox* m_quality = nullptr;
    QCheckBox* m_provenance = nullptr;
    QCheckBox* m_sourceTimecode = nullptr;
    QComboBox* m_hdr = nullptr;
};

// "N:M" (or "N/M") as a sample aspect ratio from 1:16 to 16:1; false when it is none.
bool ParseSampleAspect(const QString& text, int& num, int& den);
