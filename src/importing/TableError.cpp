/*
 * Turns a TableError into the Chinese sentence shown to the user. Each kind has its own message
 * naming the file, plus the row, encoding or sheet taken from row and detail where these are
 * known. For Unreadable with a system error code, and for NotRegular, the wording comes from
 * FileError, and the advice on what to do is appended.
 */
#include "importing/TableError.h"

#include "files/FileError.h"

#include <QDir>

namespace {

// "第 N 行" where the place is known, for the middle of a sentence.
QString where(qint64 row)
{
    // A row of 0 means no place is known, so an empty string is returned and the sentence reads on
    // without a gap; row 7 gives "第 7 行".
    return row > 0 ? QStringLiteral("第 %1 行").arg(row) : QString();
}

} // namespace

QString TableError::description() const
{
    const QString file = QDir::toNativeSeparators(path);
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Missing:
        return QStringLiteral("找不到文件“%1”。请确认文件还在原处，或重新选择文件。").arg(file);
    case Kind::Unreadable:
        // With a system error code, FileError's sentence carries the system's own reason; without
        // one, a general sentence is used.
        if (systemError != 0)
            return FileError(FileError::Operation::Read, path, systemError).description() +
                   QStringLiteral("。请确认有读取这个文件的权限，或把它复制到别处再试。");
        return QStringLiteral(
                   "无法读取文件“%1”。请确认有读取这个文件的权限，或把它复制到别处再试。")
            .arg(file);
    case Kind::NotRegular:
        // When detail is empty, the generic "一个特殊文件" stands in for what the path turned out to be.
        return FileError::notRegular(path,
                                     detail.isEmpty() ? QStringLiteral("一个特殊文件") : detail)
                   .description() +
               QStringLiteral("，不能当作表格导入。请选择一个 CSV 文件或 Excel 工作簿。");
    case Kind::Binary:
        return QStringLiteral("“%1”不是文本表格文件，其中有文本文件不会有的字节。"
                              "请选择 CSV 文件，或 Excel 工作簿（.xlsx）。")
            .arg(file);
    case Kind::Empty:
        // A non-empty detail means a workbook sheet was read, so the sheet is named.
        if (!detail.isEmpty())
            return QStringLiteral("工作簿“%1”的工作表“%2”是空的，没有标题行，也没有藏品数据。")
                .arg(file, detail);
        return QStringLiteral("文件“%1”是空的，没有标题行，也没有藏品数据。").arg(file);
    case Kind::NoRows:
        if (!detail.isEmpty())
            return QStringLiteral("工作簿“%1”的工作表“%2”只有标题行，没有藏品数据。")
                .arg(file, detail);
        return QStringLiteral("文件“%1”只有标题行，没有藏品数据。").arg(file);
    case Kind::Unterminated:
        return QStringLiteral("文件“%1”%2开始的带引号的内容直到文件末尾都没有结束引号。"
                              "请检查这一行的引号是否成对，或在表格软件中重新保存为 CSV 后再试。")
            .arg(file, where(row));
    case Kind::InvalidBytes:
        return QStringLiteral("文件“%1”%2含有不符合“%3”编码的字节，请换一种文字编码再试。")
            .arg(file, where(row), detail);
    case Kind::BadWorkbook:
        return QStringLiteral("“%1”不是可以读取的 Excel 工作簿（%2）。"
                              "请在表格软件中打开它，另存为 .xlsx 后再试。")
            .arg(file, detail);
    case Kind::NoSheet:
        // detail carries the sheet number as text.
        return QStringLiteral("工作簿“%1”中没有第 %2 个工作表，请重新选择工作表。")
            .arg(file, detail);
    }
    // Reached only for a kind value outside the enum.
    return {};
}
