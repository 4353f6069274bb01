// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A small tmpfs mounted over a directory for the life of the object (root only), for the tests of
// a full disk.

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>

namespace keylark::testing {

class SmallDisk {
  public:
    SmallDisk(const QString& dir, const char* size) : where_(QFile::encodeName(dir)) {
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", where_.constData(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = QString::fromLocal8Bit(strerror(errno));
        }
    }
    ~SmallDisk() {
        if (error_.isEmpty()) umount(where_.constData());
    }
    // Why it could not be mounted; empty when it is.
    const QString& Error() const { return error_; }

  private:
    QByteArray where_;
    QString error_;
};

}  // namespace keylark::testing
