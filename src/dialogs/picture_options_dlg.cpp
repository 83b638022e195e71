#include "dialogs/picture_options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <string_view>

#include "media/analysis/thresholds.h"
#include "platform/prompts/prompts.h"

namespace {

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The least width of an explanation, in average characters.
constexpr int kExplanationWidth = 52;

// A line of explanation under its option.
QLabel* Explanation(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setIndent(20);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    // Wide enough that no explanation runs to more than a few lines: the columns then keep
    // the dialog low.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * kExplanationWidth);
    return label;
}

QLabel* Explanation(const char* text, QWidget* parent) { return Explanation(QString::fromUtf8(text), parent); }

// " Off for JPEG, which holds 8 bits a sample.": the formats that take no 16 bits.
QString EightBitFormatsNote()
{
    QStringList titles;
    for (const stills::StillFormat& format : stills::StillFormats())
        if (!format.takes16Bit)
            titles << Latin1(format.title);
    if (titles.isEmpty())
        return QString();
    return QStringLiteral(" Off for %1, which %2 8 bits a sample.")
        .arg(titles.join(QStringLiteral(" and ")), titles.size() == 1 ? QStringLiteral("holds")
                                                                      : QStringLiteral("hold"));
}

}  // namespace

bool ParseSampleAspect(const QString& text, int& num, int& den)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,5})\\s*[:/]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int n = m.captured(1).toInt(), d = m.captured(2).toInt();
    if (!media::ValidSampleAspect(n, d))
        return false;
    num = n;
    den = d;
    return true;
}

CPictureOptionsDlg::CPictureOptionsDlg(const media::PictureOptions& options, const RunFrames& frames,
                                       const stills::StillSettings& still, const PictureFacts& facts,
                                       QWidget* parent)
    : QDialog(parent), m_facts(facts), m_options(options), m_frames(frames), m_still(still),
      m_sixteenWanted(options.depth == 16), m_hdrWanted(options.hdr)
{
    setWindowTitle(QStringLiteral("Picture Options"));
    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its explanations need at their width: a word-wrapped text's
    // height follows its width, which a freely sized window (at most two thirds of the screen
    // when first shown) does not keep to.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The groups side by side, so that the dialog fits a small screen with every explanation
    // shown; the right column has room below its group for more.
    auto* columns = new QHBoxLayout;
    m_pictureGroup = MakePictureGroup(options);
    columns->addWidget(m_pictureGroup, 1);
    auto* right = new QVBoxLayout;
    m_stillFileGroup = MakeStillFileGroup(still);
    right->addWidget(m_stillFileGroup);
    m_hdrGroup = MakeHdrGroup(options);
    right->addWidget(m_hdrGroup);
    right->addStretch(1);
    columns->addLayout(right, 1);
    layout->addLayout(columns);
    // Below both columns, its explanation as wide as the dialog.
    m_framesGroup = MakeFramesGroup(frames);
    layout->addWidget(m_framesGroup);

    m_stillSize = new QLabel(this);
    m_stillSize->setWordWrap(true);
    layout->addWidget(m_stillSize);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPictureOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const auto update = [this] { UpdateStillSize(); };
    connect(m_deinterlace, &QCheckBox::toggled, this, update);
    connect(m_allFrames, &QCheckBox::toggled, this, update);
    connect(m_squarePixels, &QCheckBox::toggled, this, update);
    connect(m_sixteen, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_sixteen->isEnabled())
            m_sixteenWanted = checked;
        UpdateStillSize();
    });
    connect(m_aspect, &QLineEdit::textChanged, this, update);
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        FollowFormat();
        UpdateStillSize();
    });
    connect(m_hdr, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_followingFormat)
            m_hdrWanted = static_cast<media::HdrMode>(index);
        UpdateStillSize();
    });
    connect(m_framesBox, &QComboBox::currentIndexChanged, this, [this] { FollowFrameChoice(); });
    FollowFormat();
    FollowFrameChoice();
    UpdateStillSize();
}

QGroupBox* CPictureOptionsDlg::MakePictureGroup(const media::PictureOptions& options)
{
    auto* group = new QGroupBox(QStringLiteral("Picture"), this);
    auto* layout = new QVBoxLayout(group);

    m_deinterlace = new QCheckBox(QStringLiteral("&Deinterlace"), group);
    m_deinterlace->setChecked(options.deinterlace != media::Deinterlace::Off);
    layout->addWidget(m_deinterlace);
    layout->addWidget(Explanation("Interlaced frames are made whole from both their fields and their neighbours "
                                  "(motion-adaptive), so moving edges show no comb teeth.", group));
    auto* order = new QFormLayout;
    m_fieldOrder = new QComboBox(group);
    m_fieldOrder->addItems({QStringLiteral("From the stream"), QStringLiteral("Top field first"),
                            QStringLiteral("Bottom field first")});
    m_fieldOrder->setCurrentIndex(static_cast<int>(options.fieldOrder));
    order->addRow(QStringLiteral("&Field order:"), m_fieldOrder);
    layout->addLayout(order);
    layout->addWidget(Explanation("Which field was taken first; streams that say none (raw and HuffYUV "
                                  "captures) are taken top field first.", group));
    m_allFrames = new QCheckBox(QStringLiteral("Also frames flagged &progressive"), group);
    m_allFrames->setChecked(options.deinterlace == media::Deinterlace::All);
    layout->addWidget(m_allFrames);
    layout->addWidget(Explanation("Deinterlaces every frame, whatever the stream says of it.", group));

    m_squarePixels = new QCheckBox(QStringLiteral("&Square pixels"), group);
    m_squarePixels->setChecked(options.squarePixels);
    layout->addWidget(m_squarePixels);
    layout->addWidget(Explanation("Each still is resampled across to square pixels: its width times the pixel "
                                  "aspect ratio, its height kept.", group));
    auto* aspect = new QFormLayout;
    m_aspect = new QLineEdit(group);
    m_aspect->setPlaceholderText(QStringLiteral("the stream's"));
    if (options.sarNum > 0 && options.sarDen > 0)
        m_aspect->setText(QStringLiteral("%1:%2").arg(options.sarNum).arg(options.sarDen));
    aspect->addRow(QStringLiteral("Pixel &aspect ratio:"), m_aspect);
    layout->addLayout(aspect);
    layout->addWidget(Explanation("N:M to use instead of what the stream states (empty: the codec's, else the "
                                  "file's).", group));

    m_sixteen = new QCheckBox(QStringLiteral("&16 bits a sample"), group);
    m_sixteen->setChecked(options.depth == 16);
    layout->addWidget(m_sixteen);
    layout->addWidget(Explanation(QStringLiteral("48-bit RGB stills, converted at 16 bits from deeper sources; "
                                                 "8-bit RGB sources are scaled by 257.%1")
                                      .arg(EightBitFormatsNote()),
                                  group));
    layout->addStretch(1);
    return group;
}

QGroupBox* CPictureOptionsDlg::MakeStillFileGroup(const stills::StillSettings& still)
{
    auto* group = new QGroupBox(QStringLiteral("Still file"), this);
    auto* layout = new QVBoxLayout(group);

    auto* rows = new QFormLayout;
    m_format = new QComboBox(group);
    for (const stills::StillFormat& format : stills::StillFormats()) {
        m_format->addItem(Latin1(format.title), static_cast<int>(format.id));
        if (format.id == still.format)
            m_format->setCurrentIndex(m_format->count() - 1);
    }
    rows->addRow(QStringLiteral("F&ormat:"), m_format);
    layout->addLayout(rows);
    layout->addWidget(Explanation("TIFF and PNG keep every sample as it is; TIFF, Deflate and PNG are "
                                  "compressed without loss, JPEG with loss. Save Just This Frame follows "
                                  "the name's extension.", group));

    auto* quality = new QFormLayout;
    m_quality = new QSpinBox(group);
    m_quality->setRange(1, 100);
    m_quality->setValue(std::clamp(still.quality, 1, 100));
    quality->addRow(QStringLiteral("JPEG &quality:"), m_quality);
    layout->addLayout(quality);
    layout->addWidget(Explanation("From 1 to 100: the higher, the closer to the frame and the larger the file.",
                                  group));

    m_provenance = new QCheckBox(QStringLiteral("Write where each still came &from"), group);
    m_provenance->setChecked(still.provenance);
    layout->addWidget(m_provenance);
    layout->addWidget(Explanation("Each still says in its description the video file's name, the frame, its "
                                  "time and timecode, the picture options and this program's version.",
                                  group));

    m_sourceTimecode = new QCheckBox(QStringLiteral("&Name stills by the source's timecode"), group);
    m_sourceTimecode->setChecked(still.sourceTimecodeNames);
    if (!m_facts.sourceTimecode && m_facts.open) {
        m_sourceTimecode->setEnabled(false);
        m_sourceTimecode->setToolTip(QStringLiteral("This file states no timecode of its own."));
    }
    layout->addWidget(m_sourceTimecode);
    layout->addWidget(Explanation("A tape's or a camera's own timecode (DV, a timecode track, MPEG-2), "
                                  "instead of the time from the file's start.",
                                  group));
    return group;
}

QGroupBox* CPictureOptionsDlg::MakeHdrGroup(const media::PictureOptions& options)
{
    auto* group = new QGroupBox(QStringLiteral("HDR"), this);
    auto* layout = new QVBoxLayout(group);
    auto* rows = new QFormLayout;
    m_hdr = new QComboBox(group);
    // In the order of media::HdrMode: an entry's index is the mode.
    m_hdr->addItems({QStringLiteral("Tone-mapped to SDR"), QStringLiteral("Kept: 16 bits, described"),
                     QStringLiteral("As stored, undescribed")});
    m_hdr->setCurrentIndex(static_cast<int>(options.hdr));
    rows->addRow(QStringLiteral("&HDR streams:"), m_hdr);
    layout->addLayout(rows);
    layout->addWidget(Explanation(QStringLiteral("What a still of a PQ or HLG stream holds: its picture tone-mapped "
                                                 "to SDR (BT.709) for any viewer; its own primaries and transfer "
                                                 "kept at 16 bits and described in the still for viewers of HDR "
                                                 "(TIFF and PNG); or its coded values as earlier versions wrote "
                                                 "them. Other streams give the same stills whichever is chosen."),
                                  group));
    return group;
}

QGroupBox* CPictureOptionsDlg::MakeFramesGroup(const RunFrames& frames)
{
    auto* group = new QGroupBox(QStringLiteral("Frames"), this);
    auto* layout = new QVBoxLayout(group);
    // The choice and N side by side.
    auto* row = new QHBoxLayout;
    m_framesBox = new QComboBox(group);
    // In the order of WhichFrames: an entry's index is the choice.
    m_framesBox->addItems({QStringLiteral("Every frame"), QStringLiteral("Every Nth frame"),
                           QStringLiteral("Keyframes only"), QStringLiteral("First frame of each shot"),
                           QStringLiteral("Sharpest of every N frames")});
    const int which = static_cast<int>(frames.which);
    m_framesBox->setCurrentIndex(which >= 0 && which < kWhichFramesCount ? which : 0);
    auto* choiceLabel = new QLabel(QStringLiteral("&Which frames:"), group);
    choiceLabel->setBuddy(m_framesBox);
    m_everyBox = new QSpinBox(group);
    m_everyBox->setRange(1, INT_MAX);
    m_everyBox->setValue(static_cast<int>(std::clamp<uint32_t>(frames.n, 1, INT_MAX)));
    auto* nLabel = new QLabel(QStringLiteral("N (fra&mes):"), group);
    nLabel->setBuddy(m_everyBox);
    row->addWidget(choiceLabel);
    row->addWidget(m_framesBox);
    row->addSpacing(12);
    row->addWidget(nLabel);
    row->addWidget(m_everyBox);
    row->addStretch(1);
    layout->addLayout(row);
    m_framesNote = Explanation(QString(), group);
    layout->addWidget(m_framesNote);
    return group;
}

void CPictureOptionsDlg::FollowFrameChoice()
{
    const auto which = static_cast<WhichFrames>(m_framesBox->currentIndex());
    m_everyBox->setEnabled(RunFrames::UsesN(which));
    // What is decided by looking at the pictures is counted only once they are looked at.
    const QString looked = QStringLiteral(" Every frame is looked at, so how many stills there are is known only "
                                          "at the end.");
    QString text;
    switch (which) {
    case WhichFrames::Every:
        text = QStringLiteral("Start Conversion writes every frame from the starting frame to the ending frame.");
        break;
    case WhichFrames::EveryNth:
        text = QStringLiteral("Start Conversion writes the starting frame, then every Nth frame up to the ending "
                              "frame.");
        break;
    case WhichFrames::Keyframes:
        text = QStringLiteral("Start Conversion writes the keyframes from the starting frame to the ending frame "
                              "(pictures that need no other, as the file's index marks them and the decoder "
                              "confirms), decoding only those. For codecs of whole pictures that is every frame; "
                              "a file without such an index cannot be converted this way.");
        break;
    case WhichFrames::Shots:
        text = QStringLiteral("Start Conversion writes the starting frame and the first frame of each shot up to "
                              "the ending frame: a cut where the hue, saturation and value of a frame differ from "
                              "the frame before by %1 of 100 or more (the default threshold). A flash of one or two "
                              "frames is no cut; a fade through black gives one.%2")
                   .arg(QString::number(media::analysis::kSceneThresholdDefault, 'g'), looked);
        break;
    case WhichFrames::Sharpest:
        text = QStringLiteral("Start Conversion writes the least blurred of each N frames from the starting frame "
                              "on (the highest variance of the Laplacian of its luma; the earlier of equals).%1")
                   .arg(looked);
        break;
    }
    m_framesNote->setText(text + QStringLiteral(" Each still keeps its own frame's name."));
}

const stills::StillFormat& CPictureOptionsDlg::ChosenFormat() const
{
    return stills::FormatOf(static_cast<stills::StillFormatId>(m_format->currentData().toInt()));
}

void CPictureOptionsDlg::FollowFormat()
{
    const stills::StillFormat& format = ChosenFormat();
    m_quality->setEnabled(format.id == stills::StillFormatId::Jpeg);
    if (format.takes16Bit) {
        m_sixteen->setEnabled(true);
        m_sixteen->setChecked(m_sixteenWanted);
        m_sixteen->setToolTip(QString());
    } else {
        m_sixteen->setEnabled(false);  // first: the wanted state stays as the user left it
        m_sixteen->setChecked(false);
        m_sixteen->setToolTip(QStringLiteral("%1 stills have 8 bits a sample.").arg(Latin1(format.title)));
    }
    // HDR kept takes 16 bits: greyed out with a format of 8, the default shown meanwhile.
    const int keep = static_cast<int>(media::HdrMode::Keep);
    if (auto* model = qobject_cast<QStandardItemModel*>(m_hdr->model())) {
        QStandardItem* item = model->item(keep);
        item->setEnabled(format.takes16Bit);
        item->setToolTip(format.takes16Bit
                             ? QString()
                             : QStringLiteral("%1 stills have 8 bits a sample.").arg(Latin1(format.title)));
    }
    m_followingFormat = true;
    if (!format.takes16Bit && m_hdrWanted == media::HdrMode::Keep)
        m_hdr->setCurrentIndex(static_cast<int>(media::HdrMode::Sdr));
    else
        m_hdr->setCurrentIndex(static_cast<int>(m_hdrWanted));
    m_followingFormat = false;
}

bool CPictureOptionsDlg::Read(media::PictureOptions& o, QString& why) const
{
    o = {};
    if (m_deinterlace->isChecked())
        o.deinterlace = m_allFrames->isChecked() ? media::Deinterlace::All : media::Deinterlace::Interlaced;
    o.fieldOrder = static_cast<media::FieldOrder>(m_fieldOrder->currentIndex());
    o.squarePixels = m_squarePixels->isChecked();
    if (!m_aspect->text().trimmed().isEmpty() && !ParseSampleAspect(m_aspect->text(), o.sarNum, o.sarDen)) {
        why = QStringLiteral("The pixel aspect ratio must be N:M, from 1:16 to 16:1.");
        return false;
    }
    o.depth = m_sixteen->isEnabled() && m_sixteen->isChecked() ? 16 : 8;
    o.hdr = static_cast<media::HdrMode>(m_hdr->currentIndex());
    return true;
}

stills::StillSettings CPictureOptionsDlg::ReadStill() const
{
    stills::StillSettings still = m_still;  // what the dialog does not show is kept
    still.format = ChosenFormat().id;
    still.quality = m_quality->value();
    still.provenance = m_provenance->isChecked();
    // A file without a timecode of its own leaves the choice as it was, for the next file.
    if (m_sourceTimecode->isEnabled())
        still.sourceTimecodeNames = m_sourceTimecode->isChecked();
    return still;
}

void CPictureOptionsDlg::UpdateStillSize()
{
    media::PictureOptions o;
    QString why;
    if (!Read(o, why)) {
        m_stillSize->setText(why);
        return;
    }
    if (!m_facts.open) {
        m_stillSize->setText(QStringLiteral("No file is open: the options apply to the files opened next."));
        return;
    }
    uint32_t width = m_facts.width;
    if (o.squarePixels) {
        int num = o.sarNum, den = o.sarDen;
        if (num == 0)
            num = m_facts.codecSarNum, den = m_facts.codecSarDen;
        if (num <= 0 || den <= 0)
            num = m_facts.fileSarNum, den = m_facts.fileSarDen;
        if (num <= 0 || den <= 0) {
            m_stillSize->setText(QStringLiteral("This file states no pixel aspect ratio: give one above, or its "
                                                "stills cannot be made with square pixels."));
            return;
        }
        width = media::SquarePixelWidth(width, num, den);
    }
    const bool hdrKept = m_facts.hdr && o.hdr == media::HdrMode::Keep;
    m_stillSize->setText(QStringLiteral("Stills of this file: %1 x %2 pixels, %3 bits a sample%6 "
                                        "(the frames are stored %4 x %5).")
                             .arg(width)
                             .arg(m_facts.height)
                             .arg(hdrKept ? 16 : o.depth)
                             .arg(m_facts.width)
                             .arg(m_facts.height)
                             .arg(hdrKept ? QStringLiteral(", HDR kept") : QString()));
}

void CPictureOptionsDlg::accept()
{
    media::PictureOptions o;
    QString why;
    if (!Read(o, why)) {
        platform::AfxMessageBox(why, platform::MB_OK);
        m_aspect->setFocus();
        return;
    }
    // A field order or an aspect ratio kept for an option that is off does no harm, and is
    // there again when the option is turned back on.
    m_options = o;
    m_frames.which = static_cast<WhichFrames>(m_framesBox->currentIndex());
    m_frames.n = static_cast<uint32_t>(m_everyBox->value());
    m_still = ReadStill();
    QDialog::accept();
}
