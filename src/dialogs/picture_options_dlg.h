// CPictureOptionsDlg: how frames are made into stills (deinterlaced, square pixels, 16 bits)
// and which frames Start Conversion writes (every Nth). Each option is explained in a line of
// its own; the still's size for the open file follows the choices as they are made.
#pragma once

#include <QDialog>

#include <cstdint>

#include "media/picture_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the dialog needs to know of the open file to say the still's size.
struct PictureFacts {
    bool open = false;
    uint32_t width = 0, height = 0;  // the stored frame size
    int codecSarNum = 0, codecSarDen = 0;  // what the decoder states (0:0 none)
    int fileSarNum = 0, fileSarDen = 0;    // what the file states (0:0 none)
};

class CPictureOptionsDlg : public QDialog {
    Q_OBJECT

public:
    CPictureOptionsDlg(const media::PictureOptions& options, uint32_t every, const PictureFacts& facts,
                       QWidget* parent = nullptr);

    int DoModal() { return exec(); }

    // The choices, once the dialog has ended with OK.
    const media::PictureOptions& Options() const { return m_options; }
    uint32_t Every() const { return m_every; }

    // The controls, for tests.
    QCheckBox* DeinterlaceBox() const { return m_deinterlace; }
    QComboBox* FieldOrderBox() const { return m_fieldOrder; }
    QCheckBox* AllFramesBox() const { return m_allFrames; }
    QCheckBox* SquarePixelsBox() const { return m_squarePixels; }
    QLineEdit* AspectEdit() const { return m_aspect; }
    QCheckBox* SixteenBitsBox() const { return m_sixteen; }
    QSpinBox* EveryBox() const { return m_everyBox; }
    QLabel* StillSizeLabel() const { return m_stillSize; }

    void accept() override;

private:
    // Reads the controls; false (with `why`) when the aspect ratio typed is none.
    bool Read(media::PictureOptions& options, QString& why) const;
    void UpdateStillSize();

    PictureFacts m_facts;
    media::PictureOptions m_options;
    uint32_t m_every = 1;
    QCheckBox* m_deinterlace = nullptr;
    QComboBox* m_fieldOrder = nullptr;
    QCheckBox* m_allFrames = nullptr;
    QCheckBox* m_squarePixels = nullptr;
    QLineEdit* m_aspect = nullptr;
    QCheckBox* m_sixteen = nullptr;
    QSpinBox* m_everyBox = nullptr;
    QLabel* m_stillSize = nullptr;
};

// "N:M" (or "N/M") as a sample aspect ratio from 1:16 to 16:1; false when it is none.
bool ParseSampleAspect(const QString& text, int& num, int& den);
