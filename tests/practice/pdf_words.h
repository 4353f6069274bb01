// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Reads a printed PDF back as words with their boxes, through `pdftotext -bbox` (poppler-utils).

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

namespace keylark::testing {

struct PdfWord {
    QString text;
    double left, top, right, bottom;  // printer pixels from the top left of the printable area
};

struct PdfPage {
    double width, height;  // [pt]
    std::vector<PdfWord> words;

    // The words whose top lies within 3 pixels of y, joined by blanks, left to right as printed.
    QString LineAt(double y) const {
        std::vector<const PdfWord*> line;
        for (const auto& w : words) {
            if (w.top > y - 3 && w.top < y + 3) line.push_back(&w);
        }
        std::sort(line.begin(), line.end(),
                  [](const PdfWord* a, const PdfWord* b) { return a->left < b->left; });
        QStringList parts;
        for (const PdfWord* w : line) parts << w->text;
        return parts.join(QLatin1Char(' '));
    }
};

// Whether the printed lines at these tops stand apart, each wholly above the next: the boxes of
// their words do not overlap. Empty when they do, else a description of the first overlap.
inline QString OverlapOfLines(const PdfPage& page, const std::vector<double>& tops) {
    double lastBottom = -1e9;
    for (const double y : tops) {
        double top = 1e9, bottom = -1e9;
        for (const auto& w : page.words) {
            if (w.top > y - 3 && w.top < y + 3) {
                top = std::min(top, w.top);
                bottom = std::max(bottom, w.bottom);
            }
        }
        if (bottom < top) return QStringLiteral("nothing printed at %1").arg(y);
        if (top < lastBottom) {
            return QStringLiteral(
                       "the line at %1 starts at %2, above the end of the line before, %3")
                .arg(y)
                .arg(top)
                .arg(lastBottom);
        }
        lastBottom = bottom;
    }
    return {};
}

// The pages of a PDF printed at `dpi` with the printable area's top left at `originPx`.
inline std::vector<PdfPage> ReadPdf(const QString& path, int dpi, QPointF originPx) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    std::vector<PdfPage> pages;
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return pages;
    const double scale = dpi / 72.0;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pages.push_back({a.value("width").toDouble(), a.value("height").toDouble(), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
            PdfWord w;
            w.left = a.value("xMin").toDouble() * scale - originPx.x();
            w.top = a.value("yMin").toDouble() * scale - originPx.y();
            w.right = a.value("xMax").toDouble() * scale - originPx.x();
            w.bottom = a.value("yMax").toDouble() * scale - originPx.y();
            w.text = xml.readElementText();
            pages.back().words.push_back(w);
        }
    }
    return pages;
}

}  // namespace keylark::testing
