// Keylark: start-up and the message loop.

#include <QApplication>

#include "net/unit2.h"
#include "sound/audio_output.h"
#include "ui/placeholder_ports.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keylark"));

    keylark::AudioOutput audio(keylark::DefaultAudioOptions());
    keylark::SilentSpeech speech;
    keylark::Form2Options network;

    // The window's creation handler runs in its constructor.
    keylark::TForm1 form1(keylark::Form1Services{audio, speech, network});
    keylark::TForm2 form2(form1);  // hidden until the menu shows it
    form1.show();
    return QApplication::exec();
}
