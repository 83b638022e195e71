// Set Output Directory and Save Just This Frame.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <optional>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/remembered_folders.h"
#include "mainwnd/still_save_names.h"
#include "platform/prompts/prompts.h"

void CConverterDlg::OnSetOutputDir()
{
    if (!MayRunFileCommand())
        return;
    const QString path =
        platform::BrowseForFolder(this, "Choose a directory to put the TIFF files in.", 0);
    if (!path.isEmpty()) {
        m_szOutputDir = QFile::encodeName(path).toStdString();
        RememberOutputDir(m_szOutputDir);
    }
    // The box always ends showing the folder in force, also after a cancel.
    m_editOutputDir->setText(QFile::decodeName(m_szOutputDir.c_str()));
}

void CConverterDlg::OnSaveFrame()
{
    if (!MayRunFileCommand() || (m_bAviOpen && !MayWriteStills()))
        return;

    // One filter a still format, the Picture Options' one chosen at first.
    const stills::StillSettings& options = m_picture.still;
    platform::FileDialogRequest request;
    request.open = false;
    request.filter = StillFileFilters();
    request.selectedFilter = StillFormatFilter(stills::FormatOf(options.format));
    request.directory = QFile::decodeName(m_szOutputDir.c_str());
    const platform::FileDialogResult chosen = platform::RunFileDialog(request);
    if (!chosen.accepted)
        return;

    // The name decides the format; the filter chosen gives a name without extension its own.
    const stills::StillFormat* filtered = FormatOfFilter(chosen.selectedFilter);
    const std::optional<StillSaveName> resolved =
        ResolveStillSaveName(chosen.fileName, filtered ? filtered->id : options.format, options.format);
    if (!resolved) {
        platform::AfxMessageBox(StillExtensionMessage(), platform::MB_OK);
        return;
    }
    const stills::StillFormat& format = stills::FormatOf(resolved->format);
    if (m_bAviOpen && !format.takes16Bit && m_stillLayout == pixels::FrameLayout::Rgb48) {
        const QString title = QString::fromLatin1(format.title.data(), static_cast<qsizetype>(format.title.size()));
        // 16 bits asked for, or this file's HDR kept (16 bits whatever the depth).
        const bool hdrKept = m_pGetFrame && m_pGetFrame->HdrKept() && m_picture.options.depth != 16;
        platform::AfxMessageBox(hdrKept ? QStringLiteral("%1 stills have 8 bits a sample, and this file's HDR is "
                                                         "kept at 16: choose \"Tone-mapped to SDR\" or \"As stored, "
                                                         "undescribed\" for HDR streams in Picture Options to save "
                                                         "this frame as %1.")
                                              .arg(title)
                                        : QStringLiteral("%1 stills have 8 bits a sample: turn \"16 bits a sample\" "
                                                         "off in Picture Options to save this frame as %1.")
                                              .arg(title),
                                platform::MB_OK);
        return;
    }
    stills::StillSettings still = options;
    still.format = resolved->format;
    const QString& name = resolved->name;

    // The file goes into the folder chosen in the dialog, whatever the current directory is.
    const QString folder =
        chosen.folder.isEmpty() ? QFileInfo(chosen.pathName).absolutePath() : chosen.folder;
    const QString path = QDir(folder).filePath(name);

    // The dialog asked about the name as typed; a name it did not ask about is asked here.
    const bool asked = chosen.askedOverwrite && !resolved->extensionAdded;
    if (!asked && QFileInfo::exists(path)) {
        const int answer = platform::AfxMessageBox(
            name + " already exists.\nDo you want to replace it?", platform::MB_YESNO);
        if (answer != platform::IDYES)
            return;
    }
    ShowFrame(nullptr, m_nCurrentFrame, m_dFps, QFile::encodeName(path).constData(), still);
}
