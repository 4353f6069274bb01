// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// "导出音频…": the practice text rendered into an audio file from the window. A file dialog
// (the format follows the chosen file type; the file's rate is chosen beside it, by default the
// format's; a check box skips the characters that are not in the code table), then the render on a
// thread of its own with a progress dialog that can cancel it. The window goes on keying meanwhile:
// the render has its own engine, time line, amplitude and sample rate, and takes turns with the
// window only at the speech engine.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "keying/ui_text.h"
#include "sound/render_keyer.h"

class QFileDialog;
class QWidget;

namespace keylark {

class AudioExport : public QObject {
    Q_DECLARE_TR_FUNCTIONS(AudioExport)

  public:
    // Runs a handler of the window, whose failure the window shows in its error box.
    using HandlerRunner = std::function<void(const std::function<void()>& handler)>;

    AudioExport(QWidget* owner, HandlerRunner runHandler);
    // Cancels a render that is running and waits for it (the unfinished file is removed).
    ~AudioExport() override;

    // Asks for the file, then renders `settings` into it; returns once the render has started
    // (or the user has cancelled the dialog). `settings.skipUnknown` is the check box's start.
    // Settings that the window refuses throw KeylarkError before a file is made; a render that
    // fails later is reported through the handler runner.
    void Start(RenderSettings settings);
    bool Running() const { return worker_.joinable(); }
    // Cancels a running render; its end is reported as a cancel (nothing is shown).
    void Cancel();

    // Tests: hooks that receive the file dialog and the progress dialog once they are open.
    static void SetFileDialogHook(std::function<void(QFileDialog&)> hook);
    static void SetProgressHook(std::function<void(QProgressDialog&)> hook);
    // Called when a render has ended (after its message, if any, has been shown).
    std::function<void()> onFinished;

  private:
    // Runs the file dialog; the chosen name with the file type's extension, or empty; the check
    // box and the file rate (0: the format's) as the user left them.
    QString ChooseFile(bool& skipUnknown, std::int32_t& fileRate);
    void Poll();
    void Finish();

    QWidget* owner_;
    HandlerRunner runHandler_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::int32_t> position_{0};
    std::atomic<std::int32_t> length_{0};
    // Written by the worker before done_, read after.
    RenderResult result_;
    std::optional<UiText> failure_;
    bool cancelled_ = false;
    QString path_;
    QTimer poll_;
    QPointer<QProgressDialog> progress_;
};

}  // namespace keylark
