# cpack -G DEB: a Debian package of what `cmake --install` installs. Its Depends line comes
# from the shared libraries that the program links (dpkg-shlibdeps), not from a list here.
set(CPACK_PACKAGE_NAME keylark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Keylark developers")
set(CPACK_PACKAGE_CONTACT "Keylark developers <keylark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse-code practice program with a Chinese user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Keylark keys practice text out as Morse code: dots and dashes as a sine tone through the "
    "sound card, while a large display shows the character being sent. Speed, character "
    "spacing (Farnsworth), tone frequency, volume and sample rate are set in its window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY keylark)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KEYLARK_HOMEPAGE})
# Not libraries, so dpkg-shlibdeps cannot see them: without a CJK font every caption is an
# empty box, and without a sound server the tones go to ALSA's default device.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, pulseaudio | pipewire-pulse, qt6-translations-l10n")

include(CPack)
