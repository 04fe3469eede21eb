/*
 * Maps a file's header columns to import targets and checks the result. guess() matches headers in
 * three passes (caption, other names, similarity); remembered() and remember() keep a mapping in
 * settings under a hash of the exact header; readFile() lays a user's mapping file over a guess.
 * Every comparison goes through folded(). A mapping is a list with one key per column, empty for
 * skip, and problem() decides whether it can be used.
 */
#include "importing/ImportMapping.h"

#include "importing/ImportFields.h"
#include "platform/Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

namespace {

// Headers compared without spaces, colons and letter case.
QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Dropping '*' as well lets a header such as "藏品名称 *" fold equal to "藏品名称".
        if (c.isSpace() || c == QLatin1Char(':') || c == QChar(u'：') || c == QChar(u'*'))
            continue;
        out += c.toCaseFolded();
    }
    return out;
}

// How alike two texts are, 0 .. 1: the share of character pairs they have in
// common (a single character counts as its own pair).
double likeness(const QString& a, const QString& b)
{
    // For "编号" against "编号码" the pairs are [编号] and [编号, 号码]; one is common, giving 2·1/(1+2) ≈
    // 0.67.
    auto pairs = [](const QString& s) {
        QList<QStringView> out;
        if (s.size() == 1)
            out.append(QStringView(s));
        for (qsizetype i = 0; i + 1 < s.size(); ++i)
            out.append(QStringView(s).mid(i, 2));
        return out;
    };
    const QList<QStringView> pa = pairs(a);
    // pb is a copy that shrinks as pairs are matched, so each pair of b counts once; this is why
    // the denominator recomputes pairs(b) rather than using pb.
    QList<QStringView> pb = pairs(b);
    if (pa.isEmpty() || pb.isEmpty())
        return 0;
    int common = 0;
    for (const QStringView p : pa) {
        const qsizetype at = pb.indexOf(p);
        if (at >= 0) {
            ++common;
            pb.removeAt(at);
        }
    }
    return 2.0 * common / double(pa.size() + pairs(b).size());
}

QString settingsKey(const QStringList& header)
{
    // The unit separator keeps ["a b","c"] and ["a","b c"] apart; any change in header text or
    // column order gives a different key.
    const QByteArray hash =
        QCryptographicHash::hash(header.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("ImportMapping_") + QString::fromLatin1(hash.toHex());
}

QString keyOfCaption(const QString& caption)
{
    const QString wanted = folded(caption);
    for (const ImportFields::Target& t : ImportFields::targets()) {
        if (folded(t.caption) == wanted)
            return t.key;
    }
    // "?" marks failure because the empty string is a real answer: the skip caption "不导入" maps to
    // the empty key.
    return QStringLiteral("?");
}

} // namespace

ImportMapping ImportMapping::guess(const QStringList& header)
{
    // Every column starts as skip; the passes below fill only columns still empty.
    ImportMapping mapping(QStringList(header.size(), ImportFields::Skip));
    QList<QString> headers;
    for (const QString& h : header)
        headers.append(folded(h));
    QSet<QString> taken;
    auto assign = [&](int column, const QString& key) {
        mapping.m_keys[column] = key;
        taken.insert(key);
    };
    const QList<ImportFields::Target>& targets = ImportFields::targets();

    // 1. captions, 2. other names: exact matches, in column order.
    for (const bool byCaption : {true, false}) {
        for (int c = 0; c < headers.size(); ++c) {
            if (!mapping.m_keys.at(c).isEmpty() || headers.at(c).isEmpty())
                continue;
            for (const ImportFields::Target& t : targets) {
                if (t.key.isEmpty() || taken.contains(t.key))
                    continue;
                bool match = false;
                if (byCaption) {
                    match = folded(t.caption) == headers.at(c);
                } else {
                    for (const QString& name : ImportFields::names(t.key))
                        match = match || folded(name) == headers.at(c);
                }
                if (match) {
                    assign(c, t.key);
                    break;
                }
            }
        }
    }
    // 3. the most similar text, best pairs first.
    struct Candidate {
        double score;
        int column;
        QString key;
    };
    QList<Candidate> candidates;
    for (int c = 0; c < headers.size(); ++c) {
        if (!mapping.m_keys.at(c).isEmpty() || headers.at(c).isEmpty())
            continue;
        for (const ImportFields::Target& t : targets) {
            if (t.key.isEmpty() || taken.contains(t.key))
                continue;
            double best = 0;
            for (const QString& name : QList<QString>{t.caption} + ImportFields::names(t.key))
                best = qMax(best, likeness(headers.at(c), folded(name)));
            // Pairs below half alike are never considered, so a header with no similar target
            // stays skipped.
            if (best >= 0.5)
                candidates.append({best, c, t.key});
        }
    }
    // The stable sort keeps candidates with equal scores in the order they were added, column
    // first and target second, so ties go to the earlier column and the earlier target.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    // Greedy: the best remaining pair wins, and a column or target it used is passed over in every
    // later pair.
    for (const Candidate& candidate : std::as_const(candidates)) {
        if (mapping.m_keys.at(candidate.column).isEmpty() && !taken.contains(candidate.key))
            assign(candidate.column, candidate.key);
    }
    // A path and level columns together would contradict each other.
    if (taken.contains(ImportFields::CategoryPath)) {
        // When a path was guessed, the level columns are dropped rather than the path, which keeps
        // problem() from refusing the guess.
        for (QString& key : mapping.m_keys) {
            if (key == QLatin1String("f1") || key == QLatin1String("f2") ||
                key == QLatin1String("f3"))
                key = ImportFields::Skip;
        }
    }
    return mapping;
}

bool ImportMapping::remembered(Settings& settings, const QStringList& header, ImportMapping* out)
{
    const QString key = settingsKey(header);
    if (!settings.contains(key))
        return false;
    const QStringList keys = settings.value(key).split(QLatin1Char('|'));
    // Also covers a stored value that was written for a header of another size.
    if (keys.size() != header.size())
        return false;
    for (const QString& k : keys) {
        // An unknown key comes back with the skip caption, which is how it is told apart from a
        // real key.
        if (!k.isEmpty() && ImportFields::caption(k) == ImportFields::caption(ImportFields::Skip))
            return false; // a key this program no longer knows
    }
    *out = ImportMapping(keys);
    return true;
}

void ImportMapping::remember(Settings& settings, const QStringList& header,
                             const ImportMapping& mapping)
{
    // Overwrites whatever was stored for the same header.
    settings.store(settingsKey(header), mapping.keys().join(QLatin1Char('|')));
}

bool ImportMapping::readFile(const QString& path, const QStringList& header, ImportMapping* out,
                             QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("不能读取对应关系文件：%1（%2）").arg(path, file.errorString());
        return false;
    }
    // Starting from the guess is what leaves columns the file does not name with their guessed
    // targets.
    ImportMapping mapping = guess(header);
    QList<QString> headers;
    for (const QString& h : header)
        headers.append(folded(h));
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A UTF-8 byte order mark left at the start of the file would otherwise become part of the
        // first column name.
        if (line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Splitting at the last '=' lets a column title itself contain '='.
        const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
        if (eq < 0) {
            *error = QStringLiteral("对应关系文件第 %1 行应写成“列标题=字段”：%2")
                         .arg(lineNumber)
                         .arg(line);
            return false;
        }
        // Matched folded, like the guess; with two equal headers the first column is taken.
        const int column = int(headers.indexOf(folded(line.left(eq))));
        if (column < 0) {
            *error = QStringLiteral("对应关系文件第 %1 行的列“%2”不在文件的标题行中。")
                         .arg(lineNumber)
                         .arg(line.left(eq).trimmed());
            return false;
        }
        const QString key = keyOfCaption(line.mid(eq + 1));
        if (key == QLatin1String("?")) {
            *error = QStringLiteral("对应关系文件第 %1 行的字段“%2”不是可以导入的字段。")
                         .arg(lineNumber)
                         .arg(line.mid(eq + 1).trimmed());
            return false;
        }
        // The file's choice wins over a guess that gave the same target elsewhere.
        for (QString& k : mapping.m_keys) {
            if (!key.isEmpty() && k == key)
                k = ImportFields::Skip;
        }
        mapping.m_keys[column] = key;
    }
    *out = mapping;
    return true;
}

void ImportMapping::setKey(int column, const QString& key)
{
    // An out-of-range column is ignored rather than growing the list.
    if (column >= 0 && column < m_keys.size())
        m_keys[column] = key;
}

int ImportMapping::column(const QString& key) const
{
    return int(m_keys.indexOf(key));
}

QString ImportMapping::problem() const
{
    // The checks run in this order, so a duplicate target is reported before a missing name.
    QSet<QString> seen;
    bool any = false;
    for (const QString& key : m_keys) {
        if (key.isEmpty())
            continue;
        any = true;
        if (seen.contains(key))
            return QStringLiteral("有两列都对应到“%1”，每个字段只能对应一列。")
                .arg(ImportFields::caption(key));
        seen.insert(key);
    }
    if (!any)
        return QStringLiteral("没有任何一列对应到藏品字段，请至少选择一列。");
    if (!seen.contains(QStringLiteral("name")))
        return QStringLiteral("请为“藏品名称”选择一列：每件藏品都要有名称。");
    if (seen.contains(ImportFields::CategoryPath) &&
        (seen.contains(QStringLiteral("f1")) || seen.contains(QStringLiteral("f2")) ||
         seen.contains(QStringLiteral("f3"))))
        return QStringLiteral("“所属分类”一列和按级别的分类列不能同时使用。");
    // Together with the next check, the level columns must run on from f1 without a gap.
    if (seen.contains(QStringLiteral("f3")) && !seen.contains(QStringLiteral("f2")))
        return QStringLiteral("选了“3级分类”就要同时选“2级分类”。");
    if (seen.contains(QStringLiteral("f2")) && !seen.contains(QStringLiteral("f1")))
        return QStringLiteral("选了“2级分类”就要同时选“1级分类”。");
    return {};
}
