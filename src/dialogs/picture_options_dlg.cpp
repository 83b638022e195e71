#include "dialogs/picture_options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "platform/prompts/prompts.h"

namespace {

// A line of explanation under its option.
QLabel* Explanation(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    label->setIndent(20);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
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

CPictureOptionsDlg::CPictureOptionsDlg(const media::PictureOptions& options, uint32_t every,
                                       const PictureFacts& facts, QWidget* parent)
    : QDialog(parent), m_facts(facts), m_options(options), m_every(every)
{
    setWindowTitle(QStringLiteral("Picture Options"));
    auto* layout = new QVBoxLayout(this);

    m_deinterlace = new QCheckBox(QStringLiteral("&Deinterlace"), this);
    m_deinterlace->setChecked(options.deinterlace != media::Deinterlace::Off);
    layout->addWidget(m_deinterlace);
    layout->addWidget(Explanation("Interlaced frames are made whole from both their fields and their neighbours "
                                  "(motion-adaptive), so moving edges show no comb teeth.", this));
    auto* order = new QFormLayout;
    m_fieldOrder = new QComboBox(this);
    m_fieldOrder->addItems({QStringLiteral("From the stream"), QStringLiteral("Top field first"),
                            QStringLiteral("Bottom field first")});
    m_fieldOrder->setCurrentIndex(static_cast<int>(options.fieldOrder));
    order->addRow(QStringLiteral("&Field order:"), m_fieldOrder);
    layout->addLayout(order);
    layout->addWidget(Explanation("Which field was taken first; streams that say none (raw and HuffYUV "
                                  "captures) are taken top field first.", this));
    m_allFrames = new QCheckBox(QStringLiteral("Also frames flagged &progressive"), this);
    m_allFrames->setChecked(options.deinterlace == media::Deinterlace::All);
    layout->addWidget(m_allFrames);
    layout->addWidget(Explanation("Deinterlaces every frame, whatever the stream says of it.", this));

    m_squarePixels = new QCheckBox(QStringLiteral("&Square pixels"), this);
    m_squarePixels->setChecked(options.squarePixels);
    layout->addWidget(m_squarePixels);
    layout->addWidget(Explanation("Each still is resampled across to square pixels: its width times the pixel "
                                  "aspect ratio, its height kept.", this));
    auto* aspect = new QFormLayout;
    m_aspect = new QLineEdit(this);
    m_aspect->setPlaceholderText(QStringLiteral("the stream's"));
    if (options.sarNum > 0 && options.sarDen > 0)
        m_aspect->setText(QStringLiteral("%1:%2").arg(options.sarNum).arg(options.sarDen));
    aspect->addRow(QStringLiteral("Pixel &aspect ratio:"), m_aspect);
    layout->addLayout(aspect);
    layout->addWidget(Explanation("N:M to use instead of what the stream states (empty: the codec's, else the "
                                  "file's).", this));

    m_sixteen = new QCheckBox(QStringLiteral("&16 bits a sample"), this);
    m_sixteen->setChecked(options.depth == 16);
    layout->addWidget(m_sixteen);
    layout->addWidget(Explanation("48-bit RGB TIFF stills, converted at 16 bits from deeper sources; 8-bit RGB "
                                  "sources are scaled by 257.", this));

    auto* step = new QFormLayout;
    m_everyBox = new QSpinBox(this);
    m_everyBox->setRange(1, INT_MAX);
    m_everyBox->setValue(static_cast<int>(std::min<uint32_t>(every, INT_MAX)));
    step->addRow(QStringLiteral("&Every Nth frame:"), m_everyBox);
    layout->addLayout(step);
    layout->addWidget(Explanation("Start Conversion writes the starting frame, then every Nth frame up to the "
                                  "ending frame; each still keeps its own frame's name.", this));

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
    connect(m_sixteen, &QCheckBox::toggled, this, update);
    connect(m_aspect, &QLineEdit::textChanged, this, update);
    UpdateStillSize();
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
    o.depth = m_sixteen->isChecked() ? 16 : 8;
    return true;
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
    m_stillSize->setText(QStringLiteral("Stills of this file: %1 x %2 pixels, %3 bits a sample "
                                        "(the frames are stored %4 x %5).")
                             .arg(width)
                             .arg(m_facts.height)
                             .arg(o.depth)
                             .arg(m_facts.width)
                             .arg(m_facts.height));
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
    m_every = static_cast<uint32_t>(m_everyBox->value());
    QDialog::accept();
}
