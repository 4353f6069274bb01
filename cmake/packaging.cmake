# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# cpack -G DEB: a Debian package of what `cmake --install` installs. Its Depends line comes
# from the shared libraries that the program links (dpkg-shlibdeps) and from the fonts below.
set(KEYLARK_CONTACT "Keylark developers <developers@keylark.org>"
    CACHE STRING "Who answers for the package: a name and a mail address")

set(CPACK_PACKAGE_NAME keylark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Keylark developers")
set(CPACK_PACKAGE_CONTACT ${KEYLARK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse-code practice program with a Chinese user interface")
# One line each, under 80 columns; "." stands between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "Keylark keys practice text out as Morse code: dots and dashes as a sine tone"
    "through the sound card, while a large display shows the character being sent."
    "Speed, character spacing (Farnsworth), tone frequency, volume and sample rate"
    "are set in its window."
    "."
    "Copy practice keys groups of five from a Koch lesson, a fill set or the random"
    "generators for a round of 1, 2 or 5 minutes and scores what is typed: the"
    "accuracy, each character's score and the most confused pairs."
    "."
    "The practice text can be exported as a WAV, FLAC, Ogg Vorbis or Opus file,"
    "keyed as the window keys it (from the window, or with keylark --render and no"
    "display), and exchanged with another copy of Keylark over TCP in the network"
    "window.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY keylark)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KEYLARK_HOMEPAGE})
# Not libraries, so dpkg-shlibdeps cannot see it: every caption is Chinese, and without a CJK
# font each is an empty box. Each of these has a family that the window's font list names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei | fonts-arphic-uming")
# Without a sound server the tones go to ALSA's default device; without Qt's translations the
# standard dialogs and menus of the windows are in English; without Qt's Wayland platform the
# windows go through XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "pulseaudio | pipewire-pulse, qt6-translations-l10n, qt6-wayland")

# The package's copyright (machine-readable) and changelog, where Debian keeps them.
execute_process(COMMAND date -u -R -d "${KEYLARK_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE KEYLARK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${package_docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${package_docs}/changelog @ONLY)
add_custom_command(OUTPUT ${package_docs}/changelog.gz
    COMMAND ${GZIP} -9 -n -k -f ${package_docs}/changelog
    DEPENDS ${package_docs}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(keylark_changelog ALL DEPENDS ${package_docs}/changelog.gz)
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/keylark)

include(CPack)
