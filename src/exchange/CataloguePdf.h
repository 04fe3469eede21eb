#pragma once

#include "exchange/ExportSelection.h"
#include "exchange/ExportTypes.h"

#include <QDateTime>
#include <QImage>
#include <QSize>

class Database;

// A printable catalogue as PDF: A4, a title page, then each item with its
// fields, its category path and its first picture as a thumbnail, page
// numbers at the foot ("第 N 页 / 共 M 页": the pages are laid out once
// without drawing to count them). Items are read and drawn one at a time and each page
// goes to the file when it is full, so memory does not grow with the count.
namespace CataloguePdf {

struct Info {
    QString dataPath; // the collection file, named on the title page
    QDateTime when;   // the date on the title page
    bool wholeCollection = true;
};

// The thumbnail box in pixels, and the first attachment of an item's list
// that is a picture, decoded at that size; a null image when there is none.
QSize thumbnailPixels();
QImage firstPicture(const QString& dataPath, const QStringList& attachments);
// The same in two steps: the file, found from the headers alone, then the
// picture decoded at thumbnail size (null when it cannot be).
QString firstPicturePath(const QString& dataPath, const QStringList& attachments);
QImage picture(const QString& path);

// Writes the file under a temporary name and renames it over path when all
// went well; a failure or a cancel leaves path as it was, and no file when
// there was none.
ExportOutcome write(Database& db, const ExportSelection& selection, const Info& info,
                    const QString& path, const ExportProgress& progress = {});

} // namespace CataloguePdf
