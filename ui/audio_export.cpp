// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/audio_export.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <utility>

#include "keying/keylark_error.h"
#include "sound/audio_file.h"
#include "sound/render_file.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"

namespace keylark {
namespace {

// Exports audio to a file picked in a save dialog, rendering on a worker thread while a timer on
// the window's side follows it. Start asks for the file, checks the settings, resets the shared
// state and launches the thread; Poll moves the progress into a dialog and calls Finish once done_
// is set. Position, length, cancelling and completion cross the threads through load and store,
// whereas result_, failure_ and cancelled_ are left to the worker until Finish has joined it. Two
// static hooks give outside code access to the dialogs.
std::function<void(QFileDialog&)>& FileHook() {
    static std::function<void(QFileDialog&)> hook;
    return hook;
}

// One hook for all exports, created on first use. It is empty until set, so it is tested before
// each call.
std::function<void(QProgressDialog&)>& ProgressHook() {
    static std::function<void(QProgressDialog&)> hook;
    return hook;
}

// The file types of the dialog, in the order of AudioFileFormat.
struct FileType {
    AudioFileFormat format;
    const char* filter;
};
// The dialog's filters are made from this table in the same order, so a filter's index leads back
// to its format.
constexpr FileType kFileTypes[] = {{AudioFileFormat::Wav, "WAV (*.wav)"},
                                   {AudioFileFormat::Flac, "FLAC (*.flac)"},
                                   {AudioFileFormat::OggVorbis, "Ogg Vorbis (*.ogg)"},
                                   {AudioFileFormat::Opus, "Opus (*.opus)"}};

constexpr int kPollMs = 50;
// The render thread's niceness (Linux: per thread).
constexpr int kRenderNice = 10;

}  // namespace

AudioExport::AudioExport(QWidget* owner, HandlerRunner runHandler)
    : QObject(owner), owner_(owner), runHandler_(std::move(runHandler)) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &AudioExport::Poll);
}

// The worker uses members of this object, so it has to end before they are destroyed, and
// destroying a thread that is still joinable would end the program. Raising the flag first
// shortens the wait.
AudioExport::~AudioExport() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

void AudioExport::SetFileDialogHook(std::function<void(QFileDialog&)> hook) {
    FileHook() = std::move(hook);
}

void AudioExport::SetProgressHook(std::function<void(QProgressDialog&)> hook) {
    ProgressHook() = std::move(hook);
}

// Both parameters supply the dialog's initial choices and are changed only when it is accepted.
// Cancelling returns an empty path.
QString AudioExport::ChooseFile(bool& skipUnknown, std::int32_t& fileRate) {
    QFileDialog dialog(owner_, tr("导出音频"));
    dialog.setObjectName(QStringLiteral("ExportAudioDialog"));
    // Our own dialog, so that it can carry the check box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType& t : kFileTypes) filters << QString::fromLatin1(t.filter);
    dialog.setNameFilters(filters);
    auto* skip = new QCheckBox(tr("跳过码表中没有的字符（换行当作空格）"), &dialog);
    skip->setObjectName(QStringLiteral("SkipUnknown"));
    skip->setChecked(skipUnknown);
    // The file's own rate: by default the one that suits the chosen format.
    auto* rateLabel = new QLabel(tr("文件采样率："), &dialog);
    auto* rate = new QComboBox(&dialog);
    rate->setObjectName(QStringLiteral("FileRate"));
    rate->addItem(tr("按格式（%1 Hz，Opus %2 Hz）")
                      .arg(DefaultFileRate(AudioFileFormat::Wav))
                      .arg(DefaultFileRate(AudioFileFormat::Opus)),
                  0);
    // Each entry carries its rate as data; the 0 of the entry above stands for the rate that goes
    // with the format.
    for (const int hz : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
        rate->addItem(QStringLiteral("%1 Hz").arg(hz), hz);
    }
    // findData gives -1 for a rate not in the list, which max turns into entry 0, the choice by
    // format. 44100 selects entry 6.
    rate->setCurrentIndex(std::max(rate->findData(fileRate), 0));
    rateLabel->setBuddy(rate);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // Read before anything is added, since the new widgets increase the row count.
        const int row = grid->rowCount();
        grid->addWidget(rateLabel, row, 0);
        grid->addWidget(rate, row, 1, 1, grid->columnCount() - 1);
        grid->addWidget(skip, row + 1, 0, 1, grid->columnCount());
    }
    if (const auto& hook = FileHook()) {
        QPointer<QFileDialog> guard(&dialog);
        // exec() blocks in an event loop of its own, so the hook is queued to run once that loop
        // is going.
        QTimer::singleShot(0, &dialog, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    skipUnknown = skip->isChecked();
    fileRate = rate->currentData().toInt();
    QString path = dialog.selectedFiles().first();
    // A name of a format we write keeps it; any other takes the chosen file type's extension.
    if (!FormatOfPath(path.toStdString())) {
        // The extension is added after the whole name, not swapped: "lesson.txt" keeps its ".txt"
        // in front of it. An unknown filter falls back to the first file type.
        const qsizetype i = filters.indexOf(dialog.selectedNameFilter());
        path +=
            QLatin1Char('.') + QString::fromLatin1(ExtensionOf(kFileTypes[i >= 0 ? i : 0].format));
    }
    return path;
}

void AudioExport::Start(RenderSettings settings) {
    if (Running()) return;
    bool skip = settings.skipUnknown;
    std::int32_t fileRate = settings.fileRate;
    path_ = ChooseFile(skip, fileRate);
    if (path_.isEmpty()) return;
    settings.skipUnknown = skip;
    settings.fileRate = fileRate;
    // Before any file is made.
    CheckRenderSettings(settings);
    if (const std::optional<AudioFileFormat> format = FormatOfPath(path_.toStdString())) {
        CheckFileSettings(settings, *format);
    }

    // Clears what an earlier export left behind; a cancel_ still set would stop the new one at
    // once. It has to happen before the thread starts.
    cancel_.store(false);
    done_.store(false);
    position_.store(0);
    length_.store(0);
    failure_.reset();
    cancelled_ = false;
    result_ = {};
    // The thread takes over the settings and has its own copy of the path, so nothing below may
    // use settings any more.
    worker_ = std::thread(
        [this, settings = std::move(settings), path = QFile::encodeName(path_).toStdString()] {
            // The window's keying comes first: the render takes what the processor has left.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRenderNice);
            RenderWatch watch;
            watch.cancel = &cancel_;
            // The window's text fits its 32-bit positions.
            watch.progress = [this](std::int64_t position, std::int64_t length, std::int64_t) {
                position_.store(static_cast<std::int32_t>(position));
                length_.store(static_cast<std::int32_t>(length));
            };
            // An exception leaving a thread's function would end the program, so the outcome is
            // stored here for Finish to report on the window's side.
            try {
                result_ = RenderToFile(settings, path, watch);
            } catch (const RenderCancelled&) {
                cancelled_ = true;
            } catch (const std::exception& e) {
                failure_ = MessageOf(e);
            }
            // Comes last, so that the outcome is complete when Poll sees the flag.
            done_.store(true);
        });

    // A range of 0 to 0 shows a busy bar until the length is known.
    progress_ = new QProgressDialog(tr("正在导出音频：%1").arg(QFileInfo(path_).fileName()),
                                    tr("取消"), 0, 0, owner_);
    progress_->setObjectName(QStringLiteral("ExportProgress"));
    progress_->setWindowTitle(tr("导出音频"));
    progress_->setMinimumDuration(0);
    // Reaching the maximum must not close or reset the dialog, as the worker may still be busy;
    // Finish removes it.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, &AudioExport::Cancel);
    progress_->show();
    if (const auto& hook = ProgressHook()) {
        QPointer<QProgressDialog> guard(progress_);
        QTimer::singleShot(0, progress_, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
    poll_.start();
}

// Only raises the flag. The export ends later, when the worker has stopped and Poll sees done_.
void AudioExport::Cancel() {
    cancel_.store(true);
}

void AudioExport::Poll() {
    if (progress_) {
        const std::int32_t length = length_.load();
        if (length > 0) {
            progress_->setMaximum(length);
            // Position and length are loaded separately and may come from different reports, hence
            // the limit.
            progress_->setValue(std::min(position_.load(), length));
        }
    }
    if (done_.load()) Finish();
}

void AudioExport::Finish() {
    // The timer stops first: the message box below runs an event loop, in which another Poll would
    // find done_ still set and finish a second time.
    poll_.stop();
    worker_.join();
    if (progress_) {
        // Keeps the closing dialog from calling Cancel.
        progress_->disconnect(this);
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (failure_) {
        // The worker's failure is thrown anew inside the handler runner, on the window's side.
        runHandler_([this] { throw KeylarkError(*failure_); });
    } else if (!cancelled_ && result_.stop) {
        MessageBox::Show(owner_, QMessageBox::Information, MessageBox::ApplicationTitle(),
                         Shown(RenderStopMessage(*result_.stop)));
    }
    // Called after success, failure and cancelling alike, once the worker has been joined.
    if (onFinished) onFinished();
}

}  // namespace keylark
